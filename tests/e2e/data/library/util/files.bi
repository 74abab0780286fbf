' 浜様様様様様様様様様様様様様様融
' FILES.BI - files routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST FILEMAX = 261
CONST FILEMIN = 638
CONST FILESIZE = 585

TYPE TFILES
    x0 AS SINGLE
    y1 AS LONG
    id2 AS STRING * 12
    flags3 AS LONG
END TYPE

DECLARE SUB FilesInit (a AS INTEGER, b AS STRING, c AS LONG)
DECLARE SUB FilesDraw (a AS STRING)
DECLARE FUNCTION FilesUpdate (a AS INTEGER)
DECLARE FUNCTION FilesFree% (a AS STRING, b AS INTEGER)
DECLARE SUB FilesLoad (a AS LONG, b AS LONG, c AS STRING)
DECLARE FUNCTION FilesReset (a AS INTEGER, b AS INTEGER, c AS STRING)
DECLARE FUNCTION FilesStep& (a AS STRING, b AS LONG, c AS INTEGER)

DIM SHARED FilesTable(1 TO 51) AS INTEGER
'$INCLUDE: 'SORT.BI'
	REM a tab starts this line

