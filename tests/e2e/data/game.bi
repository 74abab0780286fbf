'
' game.bi
' This BI File was automatically composed by:
'   incJoin.exe,  by Quorvath
'

' SCREEN.BI - text screen helpers
DEFINT A-Z

CONST SCREENWIDTH = 80
CONST SCREENHEIGHT = 25

DECLARE SUB ClearWindow (top, bottom)
DECLARE SUB PutText (row, col, text$)
DECLARE FUNCTION ScreenChar% (row, col)

' the video segment of the colour text screen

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

' SOUND.BI - beeps and tunes
defsng f
const MIDDLEC = 262
declare sub PlayNote (frequency!, duration!)

DEF SEG = &HB800
DIM SHARED cursorRow AS INTEGER, cursorCol AS INTEGER
COMMON SHARED screenMode AS INTEGER
DIM SHARED sprites(1 TO MAXSPRITES) AS SpriteType
REM the sprite count lives with the game state
COMMON SHARED spriteCount AS INTEGER
DEF FNoctave! (f!) = f! * 2
DIM SHARED soundOn AS INTEGER
