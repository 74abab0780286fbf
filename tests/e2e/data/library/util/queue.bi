' 浜様様様様様様様様様様様様様様融
' QUEUE.BI - queue routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST QUEUMAX = 846
CONST QUEUMIN = 695
   const queVERSION = 28  ' kept as written

DECLARE FUNCTION QueueInit$ (a AS STRING, b AS STRING, c AS INTEGER)
DECLARE FUNCTION QueueDraw! (a AS STRING, b AS STRING, c AS STRING)
DECLARE SUB QueueUpdate (a AS STRING)
DECLARE FUNCTION QueueFree! (a AS INTEGER)
DECLARE FUNCTION QueueLoad& ()
DECLARE SUB QueueReset (a AS STRING)

DIM SHARED QueueTable(1 TO 56) AS INTEGER
COMMON SHARED QueueState AS LONG

