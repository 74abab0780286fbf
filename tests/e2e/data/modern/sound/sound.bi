' sound.bi: music and effects
REM $INCLUDE: 'notes.bi'
OPTION _EXPLICIT
$IF DEBUG THEN
    CONST SOUND_LOG = -1
    DIM SHARED SoundLog AS STRING
$END IF
SUB Beep2
    SOUND 440, 2
END SUB
