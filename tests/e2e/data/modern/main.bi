' main.bi: the game's own statements
'$INCLUDE: 'gfx\win.bi'
GameTicks = 0
END DECLARE
CALL ResetItems
$INCLUDE:'core\keys.bi'
