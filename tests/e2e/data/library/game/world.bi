' 浜様様様様様様様様様様様様様様融
' WORLD.BI - world routines for the game library
' 藩様様様様様様様様様様様様様様夕

defsng S
CONST WORLMAX = 511

TYPE TWORLD
    x0 AS DOUBLE
    y1 AS DOUBLE
    id2 AS LONG
    flags3 AS INTEGER
    name4 AS SINGLE
    speed5 AS DOUBLE
END TYPE

DECLARE SUB WorldInit (a AS STRING)
DECLARE SUB WorldDraw ()
DECLARE SUB WorldUpdate (a AS STRING)
DECLARE SUB WorldFree (a AS LONG, b AS INTEGER)
DECLARE FUNCTION WorldLoad& ()
DECLARE FUNCTION WorldReset% (a AS LONG, b AS INTEGER, c AS STRING)

DIM SHARED WorldTable(1 TO 47) AS INTEGER

