' 浜様様様様様様様様様様様様様様融
' DATES.BI - dates routines for the game library
' 藩様様様様様様様様様様様様様様夕

DEFINT A-Z
CONST DATEMAX = 510
CONST DATEMIN = 515
CONST DATESIZE = 623

DECLARE FUNCTION DatesInit$ (a AS LONG)
declare sub datesdraw (a as long, b as string)

DIM SHARED DatesTable(1 TO 52) AS INTEGER
COMMON SHARED DatesState AS LONG
'$INCLUDE: 'PARSE.BI'

