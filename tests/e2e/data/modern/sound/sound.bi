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
' InitSound: the sound library is there
SUB InitSound
    $LET HAVE_SOUND = 1
    SoundReady = -1
END SUB
$IF HAVE_SOUND THEN
DECLARE LIBRARY "soundlib"
    SUB sl_play (BYVAL n AS LONG)
END DECLARE
$END IF
