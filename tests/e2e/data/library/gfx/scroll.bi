' 浜様様様様様様様様様様様様様様融
' SCROLL.BI - scroll routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST SCROMAX = 957

TYPE TSCROLL
    x0 AS LONG
    y1 AS STRING * 8
    id2 AS LONG
    flags3 AS LONG
    name4 AS INTEGER
    speed5 AS STRING * 12
END TYPE

DECLARE SUB ScrollInit (a AS LONG, b AS LONG, c AS LONG)
DECLARE SUB ScrollDraw ()
DECLARE FUNCTION ScrollUpdate% (a AS STRING)

DIM SHARED ScrolTable(1 TO 30) AS INTEGER

