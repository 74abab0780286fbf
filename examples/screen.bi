' SCREEN.BI - text screen helpers
DEFINT A-Z

CONST SCREENWIDTH = 80
CONST SCREENHEIGHT = 25

DECLARE SUB ClearWindow (top, bottom)
DECLARE SUB PutText (row, col, text$)
DECLARE FUNCTION ScreenChar% (row, col)

' the video segment of the colour text screen
DEF SEG = &HB800
DIM SHARED cursorRow AS INTEGER, cursorCol AS INTEGER
COMMON SHARED screenMode AS INTEGER
