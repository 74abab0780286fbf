' 浜様様様様様様様様様様様様様様融
' KEYS.BI - keys routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST KEYSMAX = 576
CONST KEYSMIN = 331

DECLARE FUNCTION KeysInit ()
DECLARE FUNCTION KeysDraw% (a AS LONG, b AS INTEGER)

DIM SHARED KeysTable(1 TO 13) AS INTEGER
COMMON SHARED KeysState AS LONG
'$INCLUDE: 'MOUSE.BI'

