' 浜様様様様様様様様様様様様様様融
' MEMORY.BI - memory routines for the game library
' 藩様様様様様様様様様様様様様様夕

defsng S
CONST MEMOMAX = 798
CONST MEMOMIN = 591
CONST MEMOSIZE = 502
   const memVERSION = 4  ' kept as written

DECLARE SUB MemoryInit (a AS LONG)
DECLARE SUB MemoryDraw (a AS LONG, b AS INTEGER)

DIM SHARED MemorTable(1 TO 19) AS INTEGER
COMMON SHARED MemoryState AS LONG

