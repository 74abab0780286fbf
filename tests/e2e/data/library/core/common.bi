' 浜様様様様様様様様様様様様様様融
' COMMON.BI - common routines for the game library
' 藩様様様様様様様様様様様様様様夕

DEFINT A-Z
CONST COMMMAX = 437
CONST COMMMIN = 372
CONST COMMSIZE = 929
CONST COMMCOUNT = 904
CONST COMMFLAG = 887
   const comVERSION = 1  ' kept as written

TYPE TCOMMON
    x0 AS STRING * 8
    y1 AS STRING * 12
    id2 AS DOUBLE
      
  end type ' of the record

DECLARE SUB CommonInit (a AS STRING, b AS LONG, c AS LONG)
DECLARE FUNCTION CommonDraw% (a AS LONG)

DIM SHARED CommoTable(1 TO 10) AS INTEGER

