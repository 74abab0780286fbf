' 浜様様様様様様様様様様様様様様融
' SAVE.BI - save routines for the game library
' 藩様様様様様様様様様様様様様様夕

DEFINT A-Z
CONST SAVEMAX = 852

DECLARE SUB SaveInit ()
DECLARE FUNCTION SaveDraw% (a AS STRING)
DECLARE FUNCTION SaveUpdate& (a AS LONG, b AS INTEGER)
DECLARE FUNCTION SaveFree! (a AS LONG, b AS STRING)

DIM SHARED SaveTable(1 TO 18) AS INTEGER
COMMON SHARED SaveState AS LONG

