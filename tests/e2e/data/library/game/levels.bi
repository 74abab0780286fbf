' 浜様様様様様様様様様様様様様様融
' LEVELS.BI - levels routines for the game library
' 藩様様様様様様様様様様様様様様夕

defsng S
CONST LEVEMAX = 345
CONST LEVEMIN = 827
CONST LEVESIZE = 657

DECLARE SUB LevelsInit ()
DECLARE FUNCTION LevelsDraw$ (a AS STRING)
DECLARE SUB LevelsUpdate (a AS INTEGER, b AS LONG)
DECLARE SUB LevelsFree (a AS STRING, b AS INTEGER)
DECLARE SUB LevelsLoad (a AS STRING, b AS INTEGER, c AS LONG)
DECLARE SUB LevelsReset (a AS LONG, b AS LONG)
DECLARE FUNCTION LevelsStep& (a AS LONG, b AS INTEGER, c AS STRING)

DIM SHARED LevelTable(1 TO 38) AS INTEGER
COMMON SHARED LevelsState AS LONG
'$INCLUDE: 'ITEMS.BI'
	REM a tab starts this line

