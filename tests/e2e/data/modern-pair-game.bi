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
' the fast paths, unchecked
$CHECKING:OFF
CONST BLIT_STEP = 4
$CHECKING:ON
CONST AFTER_FRAME = 1

' sound.bi: music and effects
CONST NOTE_A = 440
OPTION _EXPLICIT

' main.bi: the game's own statements
' keys.bi: the keys the game reads
CONST KEY_ESC = 27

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
Frame = 1 ' the line below is one of its own _
DIM SHARED Tempo AS INTEGER
$IF DEBUG THEN
    CONST SOUND_LOG = -1
    DIM SHARED SoundLog AS STRING
$END IF
GameTicks = 0
END DECLARE
CALL ResetItems
DIM SHARED LastKey AS INTEGER
