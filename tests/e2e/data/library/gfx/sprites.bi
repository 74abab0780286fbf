' 浜様様様様様様様様様様様様様様融
' SPRITES.BI - sprites routines for the game library
' 藩様様様様様様様様様様様様様様夕

DEFINT A-Z
defsng S
CONST SPRIMAX = 614
CONST SPRIMIN = 827

TYPE TSPRITE
    x0 AS STRING * 8
    y1 AS SINGLE
    id2 AS DOUBLE
END TYPE

DECLARE FUNCTION SpritesInit! (a AS LONG, b AS INTEGER)
DECLARE SUB SpritesDraw ()

DIM SHARED SpritTable(1 TO 12) AS INTEGER
'$INCLUDE: 'FONTS.BI'
DATA 221, 53, 82, 166, 198, 15, 127, 17, 52, 127, 219, 157

