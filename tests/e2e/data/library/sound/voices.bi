' 浜様様様様様様様様様様様様様様融
' VOICES.BI - voices routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST VOICMAX = 8
CONST VOICMIN = 783
CONST VOICSIZE = 561
   const voiVERSION = 19  ' kept as written

TYPE TVOICES
    x0 AS LONG
    y1 AS SINGLE
    id2 AS STRING * 12
    flags3 AS DOUBLE
    name4 AS LONG
    speed5 AS SINGLE
  end type ' of the record

DECLARE FUNCTION VoicesInit! (a AS STRING)
DECLARE FUNCTION VoicesDraw& (a AS STRING)
DECLARE SUB VoicesUpdate (a AS LONG)
DECLARE SUB VoicesFree (a AS LONG, b AS STRING)
DECLARE SUB VoicesLoad (a AS LONG, b AS INTEGER)
DECLARE SUB VoicesReset (a AS INTEGER)
DECLARE SUB VoicesStep (a AS STRING, b AS LONG)

DIM SHARED VoiceTable(1 TO 17) AS INTEGER
DATA 193, 176, 151, 148, 10, 198, 83, 53, 71, 189, 190, 177

