' 浜様様様様様様様様様様様様様様融
' PARSE.BI - parse routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST PARSMAX = 148
CONST PARSMIN = 797
CONST PARSSIZE = 541

TYPE TPARSE
    x0 AS STRING * 8
    y1 AS STRING * 8
    id2 AS STRING * 12
    flags3 AS STRING * 12
    name4 AS LONG
END TYPE

DECLARE FUNCTION ParseInit& (a AS STRING)
DECLARE SUB ParseDraw ()
DECLARE SUB ParseUpdate (a AS STRING, b AS INTEGER, c AS STRING)
DECLARE SUB ParseFree ()

DIM SHARED ParseTable(1 TO 20) AS INTEGER
DATA 52, 116, 246, 109, 40, 195, 67, 25, 7, 48, 194, 52

