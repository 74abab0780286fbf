' SPRITES.BI - moving pictures
TYPE SpriteType
  x AS INTEGER
  y AS INTEGER
  frame AS INTEGER
  name AS STRING * 8
END TYPE

CONST MAXSPRITES = 32
DECLARE SUB DrawSprite (s AS SpriteType)
DECLARE FUNCTION Collides% (a AS SpriteType, b AS SpriteType)
DIM SHARED sprites(1 TO MAXSPRITES) AS SpriteType
REM the sprite count lives with the game state
COMMON SHARED spriteCount AS INTEGER
