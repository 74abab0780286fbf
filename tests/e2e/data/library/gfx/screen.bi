' 浜様様様様様様様様様様様様様様融
' SCREEN.BI - screen routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST SCREMAX = 441
CONST SCREMIN = 913
CONST SCRESIZE = 689

TYPE TSCREEN
    x0 AS INTEGER
    y1 AS SINGLE
    id2 AS INTEGER
    flags3 AS INTEGER
    name4 AS DOUBLE
    speed5 AS SINGLE
      
END TYPE

DECLARE FUNCTION ScreenInit$ ()
DECLARE SUB ScreenDraw (a AS LONG, b AS LONG, c AS LONG)
DECLARE SUB ScreenUpdate ()

DIM SHARED ScreeTable(1 TO 15) AS INTEGER

