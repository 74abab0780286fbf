' SOUND.BI - beeps and tunes
defsng f
const MIDDLEC = 262
declare sub PlayNote (frequency!, duration!)
DEF FNoctave! (f!) = f! * 2
DIM SHARED soundOn AS INTEGER
