' 浜様様様様様様様様様様様様様様融
' TIMER.BI - timer routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST TIMEMAX = 509
CONST TIMEMIN = 370
CONST TIMESIZE = 415
CONST TIMECOUNT = 856

DECLARE SUB TimerInit (a AS INTEGER, b AS INTEGER)
DECLARE SUB TimerDraw (a AS INTEGER, b AS STRING, c AS LONG)
DECLARE SUB TimerUpdate (a AS STRING)
DECLARE FUNCTION TimerFree% ()
DECLARE SUB TimerLoad (a AS LONG, b AS LONG)

DIM SHARED TimerTable(1 TO 40) AS INTEGER
COMMON SHARED TimerState AS LONG
'$INCLUDE: 'SCREEN.BI'

