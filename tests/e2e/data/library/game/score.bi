' 浜様様様様様様様様様様様様様様融
' SCORE.BI - score routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST SCORMAX = 702
CONST SCORMIN = 793
CONST SCORSIZE = 420
CONST SCORCOUNT = 278
   const scoVERSION = 34  ' kept as written

DECLARE FUNCTION ScoreInit& (a AS STRING)
declare sub scoredraw (a as integer)
DECLARE FUNCTION ScoreUpdate ()
DECLARE FUNCTION ScoreFree (a AS INTEGER)
DECLARE SUB ScoreLoad (a AS STRING, b AS LONG, c AS LONG)
DECLARE FUNCTION ScoreReset% (a AS LONG, b AS INTEGER, c AS INTEGER)
DECLARE FUNCTION ScoreStep! (a AS STRING, b AS STRING)

DIM SHARED ScoreTable(1 TO 42) AS INTEGER
COMMON SHARED ScoreState AS LONG

