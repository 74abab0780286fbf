' 浜様様様様様様様様様様様様様様融
' STACK.BI - stack routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST STACMAX = 762

TYPE TSTACK
    x0 AS INTEGER
    y1 AS INTEGER
      
END TYPE

DECLARE FUNCTION StackInit! ()
DECLARE FUNCTION StackDraw! ()
DECLARE SUB StackUpdate ()
DECLARE FUNCTION StackFree ()
DECLARE FUNCTION StackLoad! (a AS INTEGER)
DECLARE SUB StackReset (a AS LONG, b AS INTEGER)
DECLARE SUB StackStep ()

DIM SHARED StackTable(1 TO 60) AS INTEGER
'$INCLUDE: 'PLAYER.BI'

