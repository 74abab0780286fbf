' 浜様様様様様様様様様様様様様様融
' MATH.BI - math routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST MATHMAX = 537
   const matVERSION = 7  ' kept as written

TYPE TMATH
    x0 AS INTEGER
    y1 AS INTEGER
  end type ' of the record

DECLARE FUNCTION MathInit& (a AS STRING)
DECLARE FUNCTION MathDraw! (a AS STRING, b AS INTEGER)

DIM SHARED MathTable(1 TO 24) AS INTEGER

