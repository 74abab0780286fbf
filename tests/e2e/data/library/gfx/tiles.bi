' 浜様様様様様様様様様様様様様様融
' TILES.BI - tiles routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST TILEMAX = 675
CONST TILEMIN = 637
CONST TILESIZE = 134
CONST TILECOUNT = 473
   const tilVERSION = 13  ' kept as written

TYPE TTILES
    x0 AS INTEGER
    y1 AS DOUBLE
    id2 AS INTEGER
    flags3 AS STRING * 8
      
  end type ' of the record

DECLARE SUB TilesInit (a AS STRING)
DECLARE SUB TilesDraw (a AS STRING, b AS LONG, c AS INTEGER)
DECLARE SUB TilesUpdate (a AS LONG, b AS LONG)

DIM SHARED TilesTable(1 TO 35) AS INTEGER

