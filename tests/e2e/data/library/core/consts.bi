' 浜様様様様様様様様様様様様様様融
' CONSTS.BI - consts routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST CONSMAX = 39
CONST CONSMIN = 412
CONST CONSSIZE = 614
CONST CONSCOUNT = 472
CONST CONSFLAG = 331

DECLARE SUB ConstsInit (a AS STRING, b AS INTEGER, c AS LONG)
declare function constsdraw& (a as integer, b as string)
DECLARE FUNCTION ConstsUpdate! ()
DECLARE FUNCTION ConstsFree (a AS LONG, b AS INTEGER, c AS STRING)

DIM SHARED ConstTable(1 TO 57) AS INTEGER
COMMON SHARED ConstsState AS LONG
'$INCLUDE: 'TYPES.BI'

