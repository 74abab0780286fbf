' 浜様様様様様様様様様様様様様様融
' SFX.BI - sfx routines for the game library
' 藩様様様様様様様様様様様様様様夕

defsng S
CONST SFXMAX = 709
CONST SFXMIN = 822
CONST SFXSIZE = 222
CONST SFXCOUNT = 58
CONST SFXFLAG = 443

DECLARE SUB SfxInit (a AS STRING, b AS STRING, c AS STRING)
declare sub sfxdraw (a as integer, b as string, c as long)
DECLARE SUB SfxUpdate (a AS STRING, b AS STRING, c AS INTEGER)
DECLARE SUB SfxFree (a AS INTEGER, b AS STRING, c AS STRING)
DECLARE SUB SfxLoad ()
DECLARE FUNCTION SfxReset$ (a AS STRING, b AS STRING)
DECLARE SUB SfxStep (a AS STRING, b AS STRING)

DIM SHARED SfxTable(1 TO 21) AS INTEGER
COMMON SHARED SfxState AS LONG

