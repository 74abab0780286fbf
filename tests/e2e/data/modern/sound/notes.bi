'$INCLUDE: '../sound/sound.bi'
CONST NOTE_A = 440
DIM SHARED Tempo AS INTEGER
