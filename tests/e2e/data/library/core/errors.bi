' 浜様様様様様様様様様様様様様様融
' ERRORS.BI - errors routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST ERROMAX = 827

TYPE TERRORS
    x0 AS LONG
    y1 AS STRING * 8
    id2 AS INTEGER
    flags3 AS DOUBLE
    name4 AS INTEGER
    speed5 AS DOUBLE
      
END TYPE

DECLARE SUB ErrorsInit (a AS STRING, b AS INTEGER)
DECLARE FUNCTION ErrorsDraw! ()
DECLARE SUB ErrorsUpdate (a AS LONG, b AS INTEGER)
DECLARE SUB ErrorsFree (a AS INTEGER, b AS INTEGER, c AS INTEGER)
DECLARE SUB ErrorsLoad (a AS INTEGER, b AS INTEGER, c AS LONG)

DIM SHARED ErrorTable(1 TO 57) AS INTEGER
'$INCLUDE: 'STRINGS.BI'
	REM a tab starts this line

