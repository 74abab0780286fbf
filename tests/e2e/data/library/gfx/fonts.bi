' 浜様様様様様様様様様様様様様様融
' FONTS.BI - fonts routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST FONTMAX = 534
CONST FONTMIN = 706
CONST FONTSIZE = 641

DECLARE SUB FontsInit (a AS LONG, b AS INTEGER, c AS LONG)
DECLARE FUNCTION FontsDraw$ ()
DECLARE FUNCTION FontsUpdate! (a AS LONG)
DECLARE SUB FontsFree (a AS LONG, b AS LONG)

DIM SHARED FontsTable(1 TO 21) AS INTEGER
COMMON SHARED FontsState AS LONG

