' 浜様様様様様様様様様様様様様様融
' ITEMS.BI - items routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST ITEMMAX = 111
CONST ITEMMIN = 490

TYPE TITEMS
    x0 AS STRING * 12
    y1 AS SINGLE
    id2 AS SINGLE
    flags3 AS INTEGER
    name4 AS LONG
      
END TYPE

DECLARE FUNCTION ItemsInit& (a AS INTEGER, b AS INTEGER)
DECLARE FUNCTION ItemsDraw$ (a AS LONG)
DECLARE FUNCTION ItemsUpdate% (a AS INTEGER, b AS LONG)
DECLARE FUNCTION ItemsFree! ()
DECLARE FUNCTION ItemsLoad ()
DECLARE SUB ItemsReset (a AS LONG, b AS INTEGER)
DECLARE FUNCTION ItemsStep% (a AS LONG, b AS INTEGER)

DIM SHARED ItemsTable(1 TO 13) AS INTEGER

