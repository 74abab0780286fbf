' 浜様様様様様様様様様様様様様様融
' AI.BI - ai routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST AIMAX = 84
CONST AIMIN = 569
CONST AISIZE = 523
CONST AICOUNT = 844
   const aiVERSION = 37  ' kept as written

TYPE TAI
    x0 AS SINGLE
    y1 AS STRING * 12
    id2 AS LONG
    flags3 AS INTEGER
    name4 AS LONG
    speed5 AS STRING * 12
      
  end type ' of the record

DECLARE FUNCTION AiInit% (a AS STRING, b AS INTEGER, c AS INTEGER)
DECLARE SUB AiDraw ()
DECLARE FUNCTION AiUpdate& (a AS INTEGER, b AS INTEGER, c AS STRING)
DECLARE FUNCTION AiFree! (a AS LONG, b AS LONG, c AS LONG)
DECLARE FUNCTION AiLoad (a AS INTEGER, b AS STRING, c AS LONG)

DIM SHARED AiTable(1 TO 58) AS INTEGER

