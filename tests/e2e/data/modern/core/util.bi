$INCLUDEONCE
'$INCLUDE: 'common.bi'
' util.bi: small helpers
CONST MAX_ITEMS = _
    64
DIM SHARED Items(1 TO MAX_ITEMS) AS LONG

FUNCTION Clamp& (v AS LONG, lo AS LONG, hi AS LONG)
    ' keeps v between lo and hi
    CONST SLACK = 0

    IF v < lo THEN Clamp = lo ELSE IF v > hi THEN Clamp = hi ELSE Clamp = v
END FUNCTION

SUB ResetItems
    DIM i AS LONG
    FOR i = 1 TO MAX_ITEMS: Items(i) = 0: NEXT
END SUB
