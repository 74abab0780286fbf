' 浜様様様様様様様様様様様様様様融
' HUD.BI - hud routines for the game library
' 藩様様様様様様様様様様様様様様夕

CONST HUDMAX = 883
   const hudVERSION = 40  ' kept as written

DECLARE FUNCTION HudInit! ()
DECLARE FUNCTION HudDraw% ()

DIM SHARED HudTable(1 TO 44) AS INTEGER
COMMON SHARED HudState AS LONG

