' 浜様様様様様様様様様様様様様様融
' SORT.BI - sort routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST SORTMAX = 38
CONST SORTMIN = 350
CONST SORTSIZE = 113
CONST SORTCOUNT = 876

DECLARE SUB SortInit ()
DECLARE SUB SortDraw (a AS INTEGER, b AS INTEGER, c AS LONG)
DECLARE FUNCTION SortUpdate ()
DECLARE FUNCTION SortFree& (a AS STRING)
DECLARE SUB SortLoad (a AS LONG, b AS LONG)
DECLARE SUB SortReset ()
DECLARE SUB SortStep (a AS LONG, b AS LONG)

DIM SHARED SortTable(1 TO 31) AS INTEGER
COMMON SHARED SortState AS LONG

