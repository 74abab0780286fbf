' 浜様様様様様様様様様様様様様様融
' STRINGS.BI - strings routines for the game library
' 藩様様様様様様様様様様様様様様夕

DEFINT A-Z
CONST STRIMAX = 916
CONST STRIMIN = 368
CONST STRISIZE = 507
CONST STRICOUNT = 928
CONST STRIFLAG = 499

DECLARE SUB StringsInit (a AS INTEGER, b AS LONG, c AS STRING)
declare function stringsdraw ()
DECLARE FUNCTION StringsUpdate$ (a AS STRING)

DIM SHARED StrinTable(1 TO 45) AS INTEGER
COMMON SHARED StringsState AS LONG

