' 浜様様様様様様様様様様様様様様融
' PALETTE.BI - palette routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST PALEMAX = 835
CONST PALEMIN = 240
   const palVERSION = 10  ' kept as written

DECLARE SUB PaletteInit (a AS LONG)
declare sub palettedraw (a as long, b as integer)
DECLARE SUB PaletteUpdate (a AS LONG)
DECLARE FUNCTION PaletteFree$ ()

DIM SHARED PaletTable(1 TO 29) AS INTEGER
COMMON SHARED PaletteState AS LONG

