' 浜様様様様様様様様様様様様様様融
' DRAW.BI - draw routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST DRAWMAX = 71
CONST DRAWMIN = 923
CONST DRAWSIZE = 662
CONST DRAWCOUNT = 358
CONST DRAWFLAG = 320

DECLARE FUNCTION DrawInit& (a AS INTEGER)
declare function drawdraw& (a as integer)
DECLARE FUNCTION DrawUpdate$ ()
DECLARE FUNCTION DrawFree! (a AS INTEGER)
DECLARE FUNCTION DrawLoad$ (a AS STRING, b AS LONG)
DECLARE SUB DrawReset ()

DIM SHARED DrawTable(1 TO 37) AS INTEGER
COMMON SHARED DrawState AS LONG
'$INCLUDE: 'SCROLL.BI'
	REM a tab starts this line

