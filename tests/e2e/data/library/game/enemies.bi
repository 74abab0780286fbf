' 浜様様様様様様様様様様様様様様融
' ENEMIES.BI - enemies routines for the game library
' 藩様様様様様様様様様様様様様様夕

DEFINT A-Z
CONST ENEMMAX = 676
CONST ENEMMIN = 660
CONST ENEMSIZE = 429
CONST ENEMCOUNT = 704
   const eneVERSION = 31  ' kept as written

TYPE TENEMIE
    x0 AS INTEGER
    y1 AS LONG
  end type ' of the record

DECLARE FUNCTION EnemiesInit (a AS INTEGER)
DECLARE SUB EnemiesDraw ()
DECLARE SUB EnemiesUpdate (a AS STRING, b AS INTEGER)
DECLARE FUNCTION EnemiesFree! (a AS LONG, b AS STRING, c AS INTEGER)
DECLARE SUB EnemiesLoad (a AS LONG, b AS INTEGER)

DIM SHARED EnemiTable(1 TO 56) AS INTEGER

