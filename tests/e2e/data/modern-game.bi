'
' game.bi
' This BI File was automatically composed by:
'   incJoin.exe,  by Quorvath
'

$INCLUDEONCE
' common.bi: what every part of the game needs
$LET COMMON_BI = TRUE

TYPE Vector
	x AS SINGLE
	y AS SINGLE
END TYPE

CONST TRUE = -1, FALSE = 0

DECLARE LIBRARY "timing"
    FUNCTION millis~&& ()
    SUB pause (BYVAL ms AS LONG)
END DECLARE


' util.bi: small helpers
CONST MAX_ITEMS = _
    64


' screen.bi: the display
	DECLARE SUB DrawAll ()
$IF WIN THEN
    CONST SCREEN_MODE = 32
$ELSE
    CONST SCREEN_MODE = 12
$END IF

' sound.bi: music and effects
CONST NOTE_A = 440
OPTION _EXPLICIT

' main.bi: the game's own statements

DIM SHARED GameTicks AS LONG
DIM SHARED Items(1 TO MAX_ITEMS) AS LONG
constmax = 100
type_count = 3
$IF WIN THEN
DECLARE DYNAMIC LIBRARY "user32"
    FUNCTION GetDesktopWindow%& ()
END DECLARE
DIM SHARED WindowHandle AS _OFFSET
$END IF
DIM SHARED Palette(15) AS LONG
DIM SHARED Tempo AS INTEGER
$IF DEBUG THEN
    CONST SOUND_LOG = -1
    DIM SHARED SoundLog AS STRING
$END IF
GameTicks = 0
END DECLARE
CALL ResetItems
FUNCTION Clamp& (v AS LONG, lo AS LONG, hi AS LONG)
    ' keeps v between lo and hi
    CONST SLACK = 0

    IF v < lo THEN Clamp = lo ELSE IF v > hi THEN Clamp = hi ELSE Clamp = v
END FUNCTION
SUB ResetItems
    DIM i AS LONG
    FOR i = 1 TO MAX_ITEMS: Items(i) = 0: NEXT
END SUB
$CHECKING:OFF
SUB Plot (x AS INTEGER, y AS INTEGER)
    PSET (x, y)
END SUB
$CHECKING:ON
SUB Beep2
    SOUND 440, 2
END SUB
