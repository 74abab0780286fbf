' 浜様様様様様様様様様様様様様様融
' TYPES.BI - types routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST TYPEMAX = 970
CONST TYPEMIN = 149
CONST TYPESIZE = 894

TYPE TTYPES
    x0 AS STRING * 8
    y1 AS INTEGER
    id2 AS LONG
    flags3 AS SINGLE
END TYPE

DECLARE FUNCTION TypesInit& ()
DECLARE SUB TypesDraw (a AS LONG, b AS INTEGER, c AS STRING)
DECLARE FUNCTION TypesUpdate% ()
DECLARE SUB TypesFree (a AS STRING)
DECLARE SUB TypesLoad (a AS LONG, b AS LONG, c AS LONG)

DIM SHARED TypesTable(1 TO 46) AS INTEGER
DATA 100, 81, 130, 61, 129, 31, 230, 47, 245, 213, 97, 65

