' 浜様様様様様様様様様様様様様様融
' PHYSICS.BI - physics routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST PHYSMAX = 80
CONST PHYSMIN = 69
CONST PHYSSIZE = 36

DECLARE FUNCTION PhysicsInit% (a AS STRING, b AS LONG, c AS LONG)
declare sub physicsdraw (a as long, b as integer)
DECLARE SUB PhysicsUpdate (a AS LONG, b AS STRING)
DECLARE SUB PhysicsFree (a AS STRING)

DIM SHARED PhysiTable(1 TO 9) AS INTEGER
COMMON SHARED PhysicsState AS LONG
'$INCLUDE: 'WORLD.BI'

