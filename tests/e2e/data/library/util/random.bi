' 浜様様様様様様様様様様様様様様融
' RANDOM.BI - random routines for the game library
' 藩様様様様様様様様様様様様様様夕

defsng S
CONST RANDMAX = 296
CONST RANDMIN = 298
CONST RANDSIZE = 460
CONST RANDCOUNT = 457
CONST RANDFLAG = 714
   const ranVERSION = 25  ' kept as written

TYPE TRANDOM
    x0 AS INTEGER
    y1 AS LONG
      
  end type ' of the record

DECLARE FUNCTION RandomInit! ()
DECLARE SUB RandomDraw (a AS INTEGER, b AS INTEGER, c AS STRING)
DECLARE SUB RandomUpdate (a AS LONG, b AS STRING, c AS INTEGER)
DECLARE FUNCTION RandomFree% (a AS INTEGER)

DIM SHARED RandoTable(1 TO 62) AS INTEGER

