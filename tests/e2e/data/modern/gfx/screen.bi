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
