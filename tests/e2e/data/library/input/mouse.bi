' 浜様様様様様様様様様様様様様様融
' MOUSE.BI - mouse routines for the game library
' 藩様様様様様様様様様様様様様様夕

DEFINT A-Z
CONST MOUSMAX = 521
CONST MOUSMIN = 703
CONST MOUSSIZE = 430

TYPE TMOUSE
    x0 AS LONG
    y1 AS STRING * 12
    id2 AS LONG
    flags3 AS SINGLE
      
END TYPE

DECLARE FUNCTION MouseInit% (a AS STRING, b AS INTEGER, c AS INTEGER)
DECLARE SUB MouseDraw ()
DECLARE FUNCTION MouseUpdate$ (a AS INTEGER, b AS STRING, c AS STRING)
DECLARE FUNCTION MouseFree& ()
DECLARE FUNCTION MouseLoad$ ()
DECLARE SUB MouseReset (a AS STRING, b AS INTEGER, c AS INTEGER)
DECLARE SUB MouseStep (a AS INTEGER, b AS INTEGER, c AS INTEGER)

DIM SHARED MouseTable(1 TO 53) AS INTEGER

