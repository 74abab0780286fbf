' 浜様様様様様様様様様様様様様様融
' PLAYER.BI - player routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST PLAYMAX = 964
CONST PLAYMIN = 101
CONST PLAYSIZE = 346
CONST PLAYCOUNT = 163
CONST PLAYFLAG = 541

DECLARE FUNCTION PlayerInit (a AS STRING, b AS STRING, c AS LONG)
declare function playerdraw& (a as integer, b as integer)
DECLARE SUB PlayerUpdate (a AS LONG, b AS STRING)
DECLARE SUB PlayerFree (a AS INTEGER)
DECLARE FUNCTION PlayerLoad! (a AS INTEGER)

DIM SHARED PlayeTable(1 TO 50) AS INTEGER
COMMON SHARED PlayerState AS LONG

