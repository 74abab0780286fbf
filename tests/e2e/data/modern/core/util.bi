$INCLUDEONCE
'$INCLUDE: 'common.bi'
' util.bi: small helpers
CONST MAX_ITEMS = _
    64
DIM SHARED Items(1 TO MAX_ITEMS) AS LONG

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
