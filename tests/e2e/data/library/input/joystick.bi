' 浜様様様様様様様様様様様様様様融
' JOYSTICK.BI - joystick routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST JOYSMAX = 731
CONST JOYSMIN = 893
   const joyVERSION = 22  ' kept as written

DECLARE SUB JoystickInit (a AS INTEGER, b AS STRING, c AS STRING)
declare sub joystickdraw (a as long)
DECLARE SUB JoystickUpdate ()
DECLARE FUNCTION JoystickFree& ()
DECLARE FUNCTION JoystickLoad% (a AS INTEGER, b AS LONG, c AS INTEGER)

DIM SHARED JoystTable(1 TO 36) AS INTEGER
COMMON SHARED JoystickState AS LONG

