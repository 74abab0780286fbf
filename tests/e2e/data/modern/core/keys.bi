' keys.bi: the keys the game reads
CONST KEY_ESC = 27
DIM SHARED LastKey AS INTEGER
