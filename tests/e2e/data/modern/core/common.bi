' common.bi: what every part of the game needs
$IF COMMON_BI = UNDEFINED THEN
$LET COMMON_BI = TRUE

TYPE Vector
	x AS SINGLE
	y AS SINGLE
END TYPE

CONST TRUE = -1, FALSE = 0
DIM SHARED GameTicks AS LONG

DECLARE LIBRARY "timing"
    FUNCTION millis~&& ()
    SUB pause (BYVAL ms AS LONG)
END DECLARE

$END IF
