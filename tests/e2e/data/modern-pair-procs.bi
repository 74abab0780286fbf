'
' game-procs.bi
' This BI File was automatically composed by:
'   incJoin.exe,  by Quorvath
'

$INCLUDEONCE
' Clamp: v held between lo and hi
' (lo must not be above hi)
FUNCTION Clamp& (v AS LONG, lo AS LONG, hi AS LONG)
    ' keeps v between lo and hi
    CONST SLACK = 0

    IF v < lo THEN Clamp = lo ELSE IF v > hi THEN Clamp = hi ELSE Clamp = v
END FUNCTION
' the items, all set to zero
SUB ResetItems
    DIM i AS LONG
    FOR i = 1 TO MAX_ITEMS: Items(i) = 0: NEXT
END SUB
SUB Wrap (x AS LONG)
    IF x > MAX_ITEMS THEN
        x = 1
    End If: End Sub
SUB Tick: GameTicks = GameTicks + 1: END SUB
FUNCTION	Twice& (v AS LONG)
    Twice = v * 2
END	FUNCTION
$CHECKING:OFF
SUB Plot (x AS INTEGER, y AS INTEGER)
    PSET (x, y)
END SUB
$CHECKING:ON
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
$CHECKING:OFF

SUB Fill
    PAINT (0, 0)
END SUB
$CHECKING:ON
SUB Beep2
    SOUND 440, 2
END SUB
' InitSound: the sound library is there
SUB InitSound
    $LET HAVE_SOUND = 1
    SoundReady = -1
END SUB
$IF HAVE_SOUND THEN
DECLARE LIBRARY "soundlib"
    SUB sl_play (BYVAL n AS LONG)
END DECLARE
$END IF
