'$INCLUDE: '../core/util.bi'
' screen.bi: the display
	DECLARE SUB DrawAll ()
$IF WIN THEN
    CONST SCREEN_MODE = 32
$ELSE
    CONST SCREEN_MODE = 12
$END IF
constmax = 100
type_count = 3
$IF WIN THEN
    '$include:'win.bi'
$END IF
$CHECKING:OFF
SUB Plot (x AS INTEGER, y AS INTEGER)
    PSET (x, y)
END SUB
$CHECKING:ON
DIM SHARED Palette(15) AS LONG
$IF WIN THEN
SUB Present (h AS _OFFSET)
$ELSE
SUB Present (h AS LONG)
$END IF
    PCOPY 1, 0
END SUB
$IF FAST THEN
$CHECKING:OFF
SUB Blit
    PSET (0, 0)
END SUB
$ELSE
SUB Blit
END SUB
$END IF
' the fast paths, unchecked
$CHECKING:OFF
CONST BLIT_STEP = 4

SUB Fill
    PAINT (0, 0)
END SUB
$CHECKING:ON
Frame = 1 ' the line below is one of its own _
CONST AFTER_FRAME = 1
