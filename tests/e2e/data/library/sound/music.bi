' 浜様様様様様様様様様様様様様様融
' MUSIC.BI - music routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST MUSIMAX = 3

TYPE TMUSIC
    x0 AS DOUBLE
    y1 AS STRING * 12
    id2 AS SINGLE
    flags3 AS LONG
    name4 AS LONG
      
END TYPE

DECLARE FUNCTION MusicInit$ (a AS LONG)
DECLARE SUB MusicDraw (a AS INTEGER, b AS LONG, c AS LONG)
DECLARE FUNCTION MusicUpdate$ (a AS INTEGER, b AS LONG)
DECLARE FUNCTION MusicFree& (a AS STRING, b AS STRING, c AS INTEGER)
DECLARE SUB MusicLoad (a AS STRING, b AS LONG)
DECLARE SUB MusicReset (a AS STRING, b AS LONG)
DECLARE SUB MusicStep (a AS STRING, b AS INTEGER, c AS INTEGER)

DIM SHARED MusicTable(1 TO 53) AS INTEGER
'$INCLUDE: 'SFX.BI'

