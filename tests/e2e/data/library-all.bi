'
' all.bi
' This BI File was automatically composed by:
'   incJoin.exe,  by Quorvath
'

' ษออออออออออออออออออออออออออออออป
' COMMON.BI - common routines for the game library
' ศออออออออออออออออออออออออออออออผ

DEFINT A-Z
CONST COMMMAX = 437
CONST COMMMIN = 372
CONST COMMSIZE = 929
CONST COMMCOUNT = 904
CONST COMMFLAG = 887
   const comVERSION = 1  ' kept as written

TYPE TCOMMON
    x0 AS STRING * 8
    y1 AS STRING * 12
    id2 AS DOUBLE
      
  end type ' of the record

DECLARE SUB CommonInit (a AS STRING, b AS LONG, c AS LONG)
DECLARE FUNCTION CommonDraw% (a AS LONG)



' ษออออออออออออออออออออออออออออออป
' CONSTS.BI - consts routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST CONSMAX = 39
CONST CONSMIN = 412
CONST CONSSIZE = 614
CONST CONSCOUNT = 472
CONST CONSFLAG = 331

DECLARE SUB ConstsInit (a AS STRING, b AS INTEGER, c AS LONG)
declare function constsdraw& (a as integer, b as string)
DECLARE FUNCTION ConstsUpdate! ()
DECLARE FUNCTION ConstsFree (a AS LONG, b AS INTEGER, c AS STRING)

'$INCLUDE: 'TYPES.BI'


' ษออออออออออออออออออออออออออออออป
' TYPES.BI - types routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST TYPEMAX = 970
CONST TYPEMIN = 149
CONST TYPESIZE = 894

TYPE TTYPES
    x0 AS STRING * 8
    y1 AS INTEGER
    id2 AS LONG
    flags3 AS SINGLE
END TYPE

DECLARE FUNCTION TypesInit& ()
DECLARE SUB TypesDraw (a AS LONG, b AS INTEGER, c AS STRING)
DECLARE FUNCTION TypesUpdate% ()
DECLARE SUB TypesFree (a AS STRING)
DECLARE SUB TypesLoad (a AS LONG, b AS LONG, c AS LONG)



' ษออออออออออออออออออออออออออออออป
' MEMORY.BI - memory routines for the game library
' ศออออออออออออออออออออออออออออออผ

defsng S
CONST MEMOMAX = 798
CONST MEMOMIN = 591
CONST MEMOSIZE = 502
   const memVERSION = 4  ' kept as written

DECLARE SUB MemoryInit (a AS LONG)
DECLARE SUB MemoryDraw (a AS LONG, b AS INTEGER)



' ษออออออออออออออออออออออออออออออป
' ERRORS.BI - errors routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST ERROMAX = 827

TYPE TERRORS
    x0 AS LONG
    y1 AS STRING * 8
    id2 AS INTEGER
    flags3 AS DOUBLE
    name4 AS INTEGER
    speed5 AS DOUBLE
      
END TYPE

DECLARE SUB ErrorsInit (a AS STRING, b AS INTEGER)
DECLARE FUNCTION ErrorsDraw! ()
DECLARE SUB ErrorsUpdate (a AS LONG, b AS INTEGER)
DECLARE SUB ErrorsFree (a AS INTEGER, b AS INTEGER, c AS INTEGER)
DECLARE SUB ErrorsLoad (a AS INTEGER, b AS INTEGER, c AS LONG)

'$INCLUDE: 'STRINGS.BI'


' ษออออออออออออออออออออออออออออออป
' STRINGS.BI - strings routines for the game library
' ศออออออออออออออออออออออออออออออผ

DEFINT A-Z
CONST STRIMAX = 916
CONST STRIMIN = 368
CONST STRISIZE = 507
CONST STRICOUNT = 928
CONST STRIFLAG = 499

DECLARE SUB StringsInit (a AS INTEGER, b AS LONG, c AS STRING)
declare function stringsdraw ()
DECLARE FUNCTION StringsUpdate$ (a AS STRING)



' ษออออออออออออออออออออออออออออออป
' MATH.BI - math routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST MATHMAX = 537
   const matVERSION = 7  ' kept as written

TYPE TMATH
    x0 AS INTEGER
    y1 AS INTEGER
  end type ' of the record

DECLARE FUNCTION MathInit& (a AS STRING)
DECLARE FUNCTION MathDraw! (a AS STRING, b AS INTEGER)



' ษออออออออออออออออออออออออออออออป
' TIMER.BI - timer routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST TIMEMAX = 509
CONST TIMEMIN = 370
CONST TIMESIZE = 415
CONST TIMECOUNT = 856

DECLARE SUB TimerInit (a AS INTEGER, b AS INTEGER)
DECLARE SUB TimerDraw (a AS INTEGER, b AS STRING, c AS LONG)
DECLARE SUB TimerUpdate (a AS STRING)
DECLARE FUNCTION TimerFree% ()
DECLARE SUB TimerLoad (a AS LONG, b AS LONG)

'$INCLUDE: 'SCREEN.BI'


' ษออออออออออออออออออออออออออออออป
' SCREEN.BI - screen routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST SCREMAX = 441
CONST SCREMIN = 913
CONST SCRESIZE = 689

TYPE TSCREEN
    x0 AS INTEGER
    y1 AS SINGLE
    id2 AS INTEGER
    flags3 AS INTEGER
    name4 AS DOUBLE
    speed5 AS SINGLE
      
END TYPE

DECLARE FUNCTION ScreenInit$ ()
DECLARE SUB ScreenDraw (a AS LONG, b AS LONG, c AS LONG)
DECLARE SUB ScreenUpdate ()



' ษออออออออออออออออออออออออออออออป
' PALETTE.BI - palette routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST PALEMAX = 835
CONST PALEMIN = 240
   const palVERSION = 10  ' kept as written

DECLARE SUB PaletteInit (a AS LONG)
declare sub palettedraw (a as long, b as integer)
DECLARE SUB PaletteUpdate (a AS LONG)
DECLARE FUNCTION PaletteFree$ ()



' ษออออออออออออออออออออออออออออออป
' SPRITES.BI - sprites routines for the game library
' ศออออออออออออออออออออออออออออออผ

DEFINT A-Z
defsng S
CONST SPRIMAX = 614
CONST SPRIMIN = 827

TYPE TSPRITE
    x0 AS STRING * 8
    y1 AS SINGLE
    id2 AS DOUBLE
END TYPE

DECLARE FUNCTION SpritesInit! (a AS LONG, b AS INTEGER)
DECLARE SUB SpritesDraw ()

'$INCLUDE: 'FONTS.BI'


' ษออออออออออออออออออออออออออออออป
' FONTS.BI - fonts routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST FONTMAX = 534
CONST FONTMIN = 706
CONST FONTSIZE = 641

DECLARE SUB FontsInit (a AS LONG, b AS INTEGER, c AS LONG)
DECLARE FUNCTION FontsDraw$ ()
DECLARE FUNCTION FontsUpdate! (a AS LONG)
DECLARE SUB FontsFree (a AS LONG, b AS LONG)



' ษออออออออออออออออออออออออออออออป
' TILES.BI - tiles routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST TILEMAX = 675
CONST TILEMIN = 637
CONST TILESIZE = 134
CONST TILECOUNT = 473
   const tilVERSION = 13  ' kept as written

TYPE TTILES
    x0 AS INTEGER
    y1 AS DOUBLE
    id2 AS INTEGER
    flags3 AS STRING * 8
      
  end type ' of the record

DECLARE SUB TilesInit (a AS STRING)
DECLARE SUB TilesDraw (a AS STRING, b AS LONG, c AS INTEGER)
DECLARE SUB TilesUpdate (a AS LONG, b AS LONG)



' ษออออออออออออออออออออออออออออออป
' DRAW.BI - draw routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST DRAWMAX = 71
CONST DRAWMIN = 923
CONST DRAWSIZE = 662
CONST DRAWCOUNT = 358
CONST DRAWFLAG = 320

DECLARE FUNCTION DrawInit& (a AS INTEGER)
declare function drawdraw& (a as integer)
DECLARE FUNCTION DrawUpdate$ ()
DECLARE FUNCTION DrawFree! (a AS INTEGER)
DECLARE FUNCTION DrawLoad$ (a AS STRING, b AS LONG)
DECLARE SUB DrawReset ()

'$INCLUDE: 'SCROLL.BI'


' ษออออออออออออออออออออออออออออออป
' SCROLL.BI - scroll routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST SCROMAX = 957

TYPE TSCROLL
    x0 AS LONG
    y1 AS STRING * 8
    id2 AS LONG
    flags3 AS LONG
    name4 AS INTEGER
    speed5 AS STRING * 12
END TYPE

DECLARE SUB ScrollInit (a AS LONG, b AS LONG, c AS LONG)
DECLARE SUB ScrollDraw ()
DECLARE FUNCTION ScrollUpdate% (a AS STRING)



' ษออออออออออออออออออออออออออออออป
' SOUND.BI - sound routines for the game library
' ศออออออออออออออออออออออออออออออผ

DEFINT A-Z
CONST SOUNMAX = 157
CONST SOUNMIN = 913
CONST SOUNSIZE = 791
CONST SOUNCOUNT = 667
   const souVERSION = 16  ' kept as written

DECLARE FUNCTION SoundInit (a AS LONG)
DECLARE SUB SoundDraw (a AS LONG, b AS LONG, c AS INTEGER)
DECLARE FUNCTION SoundUpdate (a AS STRING)
DECLARE FUNCTION SoundFree$ (a AS INTEGER, b AS INTEGER)
DECLARE FUNCTION SoundLoad& (a AS LONG)
DECLARE FUNCTION SoundReset! (a AS STRING, b AS INTEGER, c AS STRING)
DECLARE FUNCTION SoundStep (a AS INTEGER)



' ษออออออออออออออออออออออออออออออป
' MUSIC.BI - music routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST MUSIMAX = 3

TYPE TMUSIC
    x0 AS DOUBLE
    y1 AS STRING * 12
    id2 AS SINGLE
    flags3 AS LONG
    name4 AS LONG
      
END TYPE

DECLARE FUNCTION MusicInit$ (a AS LONG)
DECLARE SUB MusicDraw (a AS INTEGER, b AS LONG, c AS LONG)
DECLARE FUNCTION MusicUpdate$ (a AS INTEGER, b AS LONG)
DECLARE FUNCTION MusicFree& (a AS STRING, b AS STRING, c AS INTEGER)
DECLARE SUB MusicLoad (a AS STRING, b AS LONG)
DECLARE SUB MusicReset (a AS STRING, b AS LONG)
DECLARE SUB MusicStep (a AS STRING, b AS INTEGER, c AS INTEGER)

'$INCLUDE: 'SFX.BI'


' ษออออออออออออออออออออออออออออออป
' SFX.BI - sfx routines for the game library
' ศออออออออออออออออออออออออออออออผ

defsng S
CONST SFXMAX = 709
CONST SFXMIN = 822
CONST SFXSIZE = 222
CONST SFXCOUNT = 58
CONST SFXFLAG = 443

DECLARE SUB SfxInit (a AS STRING, b AS STRING, c AS STRING)
declare sub sfxdraw (a as integer, b as string, c as long)
DECLARE SUB SfxUpdate (a AS STRING, b AS STRING, c AS INTEGER)
DECLARE SUB SfxFree (a AS INTEGER, b AS STRING, c AS STRING)
DECLARE SUB SfxLoad ()
DECLARE FUNCTION SfxReset$ (a AS STRING, b AS STRING)
DECLARE SUB SfxStep (a AS STRING, b AS STRING)



' ษออออออออออออออออออออออออออออออป
' VOICES.BI - voices routines for the game library
' ศออออออออออออออออออออออออออออออผ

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



' ษออออออออออออออออออออออออออออออป
' KEYS.BI - keys routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST KEYSMAX = 576
CONST KEYSMIN = 331

DECLARE FUNCTION KeysInit ()
DECLARE FUNCTION KeysDraw% (a AS LONG, b AS INTEGER)

'$INCLUDE: 'MOUSE.BI'


' ษออออออออออออออออออออออออออออออป
' MOUSE.BI - mouse routines for the game library
' ศออออออออออออออออออออออออออออออผ

DEFINT A-Z
CONST MOUSMAX = 521
CONST MOUSMIN = 703
CONST MOUSSIZE = 430

TYPE TMOUSE
    x0 AS LONG
    y1 AS STRING * 12
    id2 AS LONG
    flags3 AS SINGLE
      
END TYPE

DECLARE FUNCTION MouseInit% (a AS STRING, b AS INTEGER, c AS INTEGER)
DECLARE SUB MouseDraw ()
DECLARE FUNCTION MouseUpdate$ (a AS INTEGER, b AS STRING, c AS STRING)
DECLARE FUNCTION MouseFree& ()
DECLARE FUNCTION MouseLoad$ ()
DECLARE SUB MouseReset (a AS STRING, b AS INTEGER, c AS INTEGER)
DECLARE SUB MouseStep (a AS INTEGER, b AS INTEGER, c AS INTEGER)



' ษออออออออออออออออออออออออออออออป
' JOYSTICK.BI - joystick routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST JOYSMAX = 731
CONST JOYSMIN = 893
   const joyVERSION = 22  ' kept as written

DECLARE SUB JoystickInit (a AS INTEGER, b AS STRING, c AS STRING)
declare sub joystickdraw (a as long)
DECLARE SUB JoystickUpdate ()
DECLARE FUNCTION JoystickFree& ()
DECLARE FUNCTION JoystickLoad% (a AS INTEGER, b AS LONG, c AS INTEGER)



' ษออออออออออออออออออออออออออออออป
' FILES.BI - files routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST FILEMAX = 261
CONST FILEMIN = 638
CONST FILESIZE = 585

TYPE TFILES
    x0 AS SINGLE
    y1 AS LONG
    id2 AS STRING * 12
    flags3 AS LONG
END TYPE

DECLARE SUB FilesInit (a AS INTEGER, b AS STRING, c AS LONG)
DECLARE SUB FilesDraw (a AS STRING)
DECLARE FUNCTION FilesUpdate (a AS INTEGER)
DECLARE FUNCTION FilesFree% (a AS STRING, b AS INTEGER)
DECLARE SUB FilesLoad (a AS LONG, b AS LONG, c AS STRING)
DECLARE FUNCTION FilesReset (a AS INTEGER, b AS INTEGER, c AS STRING)
DECLARE FUNCTION FilesStep& (a AS STRING, b AS LONG, c AS INTEGER)

'$INCLUDE: 'SORT.BI'


' ษออออออออออออออออออออออออออออออป
' SORT.BI - sort routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST SORTMAX = 38
CONST SORTMIN = 350
CONST SORTSIZE = 113
CONST SORTCOUNT = 876

DECLARE SUB SortInit ()
DECLARE SUB SortDraw (a AS INTEGER, b AS INTEGER, c AS LONG)
DECLARE FUNCTION SortUpdate ()
DECLARE FUNCTION SortFree& (a AS STRING)
DECLARE SUB SortLoad (a AS LONG, b AS LONG)
DECLARE SUB SortReset ()
DECLARE SUB SortStep (a AS LONG, b AS LONG)



' ษออออออออออออออออออออออออออออออป
' RANDOM.BI - random routines for the game library
' ศออออออออออออออออออออออออออออออผ

defsng S
CONST RANDMAX = 296
CONST RANDMIN = 298
CONST RANDSIZE = 460
CONST RANDCOUNT = 457
CONST RANDFLAG = 714
   const ranVERSION = 25  ' kept as written

TYPE TRANDOM
    x0 AS INTEGER
    y1 AS LONG
      
  end type ' of the record

DECLARE FUNCTION RandomInit! ()
DECLARE SUB RandomDraw (a AS INTEGER, b AS INTEGER, c AS STRING)
DECLARE SUB RandomUpdate (a AS LONG, b AS STRING, c AS INTEGER)
DECLARE FUNCTION RandomFree% (a AS INTEGER)



' ษออออออออออออออออออออออออออออออป
' DATES.BI - dates routines for the game library
' ศออออออออออออออออออออออออออออออผ

DEFINT A-Z
CONST DATEMAX = 510
CONST DATEMIN = 515
CONST DATESIZE = 623

DECLARE FUNCTION DatesInit$ (a AS LONG)
declare sub datesdraw (a as long, b as string)

'$INCLUDE: 'PARSE.BI'


' ษออออออออออออออออออออออออออออออป
' PARSE.BI - parse routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST PARSMAX = 148
CONST PARSMIN = 797
CONST PARSSIZE = 541

TYPE TPARSE
    x0 AS STRING * 8
    y1 AS STRING * 8
    id2 AS STRING * 12
    flags3 AS STRING * 12
    name4 AS LONG
END TYPE

DECLARE FUNCTION ParseInit& (a AS STRING)
DECLARE SUB ParseDraw ()
DECLARE SUB ParseUpdate (a AS STRING, b AS INTEGER, c AS STRING)
DECLARE SUB ParseFree ()



' ษออออออออออออออออออออออออออออออป
' QUEUE.BI - queue routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST QUEUMAX = 846
CONST QUEUMIN = 695
   const queVERSION = 28  ' kept as written

DECLARE FUNCTION QueueInit$ (a AS STRING, b AS STRING, c AS INTEGER)
DECLARE FUNCTION QueueDraw! (a AS STRING, b AS STRING, c AS STRING)
DECLARE SUB QueueUpdate (a AS STRING)
DECLARE FUNCTION QueueFree! (a AS INTEGER)
DECLARE FUNCTION QueueLoad& ()
DECLARE SUB QueueReset (a AS STRING)



' ษออออออออออออออออออออออออออออออป
' STACK.BI - stack routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST STACMAX = 762

TYPE TSTACK
    x0 AS INTEGER
    y1 AS INTEGER
      
END TYPE

DECLARE FUNCTION StackInit! ()
DECLARE FUNCTION StackDraw! ()
DECLARE SUB StackUpdate ()
DECLARE FUNCTION StackFree ()
DECLARE FUNCTION StackLoad! (a AS INTEGER)
DECLARE SUB StackReset (a AS LONG, b AS INTEGER)
DECLARE SUB StackStep ()

'$INCLUDE: 'PLAYER.BI'


' ษออออออออออออออออออออออออออออออป
' PLAYER.BI - player routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST PLAYMAX = 964
CONST PLAYMIN = 101
CONST PLAYSIZE = 346
CONST PLAYCOUNT = 163
CONST PLAYFLAG = 541

DECLARE FUNCTION PlayerInit (a AS STRING, b AS STRING, c AS LONG)
declare function playerdraw& (a as integer, b as integer)
DECLARE SUB PlayerUpdate (a AS LONG, b AS STRING)
DECLARE SUB PlayerFree (a AS INTEGER)
DECLARE FUNCTION PlayerLoad! (a AS INTEGER)



' ษออออออออออออออออออออออออออออออป
' ENEMIES.BI - enemies routines for the game library
' ศออออออออออออออออออออออออออออออผ

DEFINT A-Z
CONST ENEMMAX = 676
CONST ENEMMIN = 660
CONST ENEMSIZE = 429
CONST ENEMCOUNT = 704
   const eneVERSION = 31  ' kept as written

TYPE TENEMIE
    x0 AS INTEGER
    y1 AS LONG
  end type ' of the record

DECLARE FUNCTION EnemiesInit (a AS INTEGER)
DECLARE SUB EnemiesDraw ()
DECLARE SUB EnemiesUpdate (a AS STRING, b AS INTEGER)
DECLARE FUNCTION EnemiesFree! (a AS LONG, b AS STRING, c AS INTEGER)
DECLARE SUB EnemiesLoad (a AS LONG, b AS INTEGER)



' ษออออออออออออออออออออออออออออออป
' LEVELS.BI - levels routines for the game library
' ศออออออออออออออออออออออออออออออผ

defsng S
CONST LEVEMAX = 345
CONST LEVEMIN = 827
CONST LEVESIZE = 657

DECLARE SUB LevelsInit ()
DECLARE FUNCTION LevelsDraw$ (a AS STRING)
DECLARE SUB LevelsUpdate (a AS INTEGER, b AS LONG)
DECLARE SUB LevelsFree (a AS STRING, b AS INTEGER)
DECLARE SUB LevelsLoad (a AS STRING, b AS INTEGER, c AS LONG)
DECLARE SUB LevelsReset (a AS LONG, b AS LONG)
DECLARE FUNCTION LevelsStep& (a AS LONG, b AS INTEGER, c AS STRING)

'$INCLUDE: 'ITEMS.BI'


' ษออออออออออออออออออออออออออออออป
' ITEMS.BI - items routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST ITEMMAX = 111
CONST ITEMMIN = 490

TYPE TITEMS
    x0 AS STRING * 12
    y1 AS SINGLE
    id2 AS SINGLE
    flags3 AS INTEGER
    name4 AS LONG
      
END TYPE

DECLARE FUNCTION ItemsInit& (a AS INTEGER, b AS INTEGER)
DECLARE FUNCTION ItemsDraw$ (a AS LONG)
DECLARE FUNCTION ItemsUpdate% (a AS INTEGER, b AS LONG)
DECLARE FUNCTION ItemsFree! ()
DECLARE FUNCTION ItemsLoad ()
DECLARE SUB ItemsReset (a AS LONG, b AS INTEGER)
DECLARE FUNCTION ItemsStep% (a AS LONG, b AS INTEGER)



' ษออออออออออออออออออออออออออออออป
' SCORE.BI - score routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST SCORMAX = 702
CONST SCORMIN = 793
CONST SCORSIZE = 420
CONST SCORCOUNT = 278
   const scoVERSION = 34  ' kept as written

DECLARE FUNCTION ScoreInit& (a AS STRING)
declare sub scoredraw (a as integer)
DECLARE FUNCTION ScoreUpdate ()
DECLARE FUNCTION ScoreFree (a AS INTEGER)
DECLARE SUB ScoreLoad (a AS STRING, b AS LONG, c AS LONG)
DECLARE FUNCTION ScoreReset% (a AS LONG, b AS INTEGER, c AS INTEGER)
DECLARE FUNCTION ScoreStep! (a AS STRING, b AS STRING)



' ษออออออออออออออออออออออออออออออป
' MENUS.BI - menus routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST MENUMAX = 852
CONST MENUMIN = 702
CONST MENUSIZE = 467

TYPE TMENUS
    x0 AS LONG
    y1 AS SINGLE
END TYPE

DECLARE FUNCTION MenusInit& (a AS STRING, b AS INTEGER, c AS LONG)
DECLARE SUB MenusDraw (a AS INTEGER, b AS LONG, c AS LONG)
DECLARE SUB MenusUpdate (a AS LONG, b AS LONG)
DECLARE SUB MenusFree (a AS INTEGER)
DECLARE FUNCTION MenusLoad& (a AS LONG)

'$INCLUDE: 'SAVE.BI'


' ษออออออออออออออออออออออออออออออป
' SAVE.BI - save routines for the game library
' ศออออออออออออออออออออออออออออออผ

DEFINT A-Z
CONST SAVEMAX = 852

DECLARE SUB SaveInit ()
DECLARE FUNCTION SaveDraw% (a AS STRING)
DECLARE FUNCTION SaveUpdate& (a AS LONG, b AS INTEGER)
DECLARE FUNCTION SaveFree! (a AS LONG, b AS STRING)



' ษออออออออออออออออออออออออออออออป
' AI.BI - ai routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST AIMAX = 84
CONST AIMIN = 569
CONST AISIZE = 523
CONST AICOUNT = 844
   const aiVERSION = 37  ' kept as written

TYPE TAI
    x0 AS SINGLE
    y1 AS STRING * 12
    id2 AS LONG
    flags3 AS INTEGER
    name4 AS LONG
    speed5 AS STRING * 12
      
  end type ' of the record

DECLARE FUNCTION AiInit% (a AS STRING, b AS INTEGER, c AS INTEGER)
DECLARE SUB AiDraw ()
DECLARE FUNCTION AiUpdate& (a AS INTEGER, b AS INTEGER, c AS STRING)
DECLARE FUNCTION AiFree! (a AS LONG, b AS LONG, c AS LONG)
DECLARE FUNCTION AiLoad (a AS INTEGER, b AS STRING, c AS LONG)



' ษออออออออออออออออออออออออออออออป
' PHYSICS.BI - physics routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST PHYSMAX = 80
CONST PHYSMIN = 69
CONST PHYSSIZE = 36

DECLARE FUNCTION PhysicsInit% (a AS STRING, b AS LONG, c AS LONG)
declare sub physicsdraw (a as long, b as integer)
DECLARE SUB PhysicsUpdate (a AS LONG, b AS STRING)
DECLARE SUB PhysicsFree (a AS STRING)

'$INCLUDE: 'WORLD.BI'


' ษออออออออออออออออออออออออออออออป
' WORLD.BI - world routines for the game library
' ศออออออออออออออออออออออออออออออผ

defsng S
CONST WORLMAX = 511

TYPE TWORLD
    x0 AS DOUBLE
    y1 AS DOUBLE
    id2 AS LONG
    flags3 AS INTEGER
    name4 AS SINGLE
    speed5 AS DOUBLE
END TYPE

DECLARE SUB WorldInit (a AS STRING)
DECLARE SUB WorldDraw ()
DECLARE SUB WorldUpdate (a AS STRING)
DECLARE SUB WorldFree (a AS LONG, b AS INTEGER)
DECLARE FUNCTION WorldLoad& ()
DECLARE FUNCTION WorldReset% (a AS LONG, b AS INTEGER, c AS STRING)



' ษออออออออออออออออออออออออออออออป
' HUD.BI - hud routines for the game library
' ศออออออออออออออออออออออออออออออผ

CONST HUDMAX = 883
   const hudVERSION = 40  ' kept as written

DECLARE FUNCTION HudInit! ()
DECLARE FUNCTION HudDraw% ()



DIM SHARED CommoTable(1 TO 10) AS INTEGER
DIM SHARED ConstTable(1 TO 57) AS INTEGER
COMMON SHARED ConstsState AS LONG
DIM SHARED TypesTable(1 TO 46) AS INTEGER
DATA 100, 81, 130, 61, 129, 31, 230, 47, 245, 213, 97, 65
DIM SHARED MemorTable(1 TO 19) AS INTEGER
COMMON SHARED MemoryState AS LONG
DIM SHARED ErrorTable(1 TO 57) AS INTEGER
	REM a tab starts this line
DIM SHARED StrinTable(1 TO 45) AS INTEGER
COMMON SHARED StringsState AS LONG
DIM SHARED MathTable(1 TO 24) AS INTEGER
DIM SHARED TimerTable(1 TO 40) AS INTEGER
COMMON SHARED TimerState AS LONG
DIM SHARED ScreeTable(1 TO 15) AS INTEGER
DIM SHARED PaletTable(1 TO 29) AS INTEGER
COMMON SHARED PaletteState AS LONG
DIM SHARED SpritTable(1 TO 12) AS INTEGER
DATA 221, 53, 82, 166, 198, 15, 127, 17, 52, 127, 219, 157
DIM SHARED FontsTable(1 TO 21) AS INTEGER
COMMON SHARED FontsState AS LONG
DIM SHARED TilesTable(1 TO 35) AS INTEGER
DIM SHARED DrawTable(1 TO 37) AS INTEGER
COMMON SHARED DrawState AS LONG
	REM a tab starts this line
DIM SHARED ScrolTable(1 TO 30) AS INTEGER
DIM SHARED SoundTable(1 TO 21) AS INTEGER
COMMON SHARED SoundState AS LONG
DIM SHARED MusicTable(1 TO 53) AS INTEGER
DIM SHARED SfxTable(1 TO 21) AS INTEGER
COMMON SHARED SfxState AS LONG
DIM SHARED VoiceTable(1 TO 17) AS INTEGER
DATA 193, 176, 151, 148, 10, 198, 83, 53, 71, 189, 190, 177
DIM SHARED KeysTable(1 TO 13) AS INTEGER
COMMON SHARED KeysState AS LONG
DIM SHARED MouseTable(1 TO 53) AS INTEGER
DIM SHARED JoystTable(1 TO 36) AS INTEGER
COMMON SHARED JoystickState AS LONG
DIM SHARED FilesTable(1 TO 51) AS INTEGER
	REM a tab starts this line
DIM SHARED SortTable(1 TO 31) AS INTEGER
COMMON SHARED SortState AS LONG
DIM SHARED RandoTable(1 TO 62) AS INTEGER
DIM SHARED DatesTable(1 TO 52) AS INTEGER
COMMON SHARED DatesState AS LONG
DIM SHARED ParseTable(1 TO 20) AS INTEGER
DATA 52, 116, 246, 109, 40, 195, 67, 25, 7, 48, 194, 52
DIM SHARED QueueTable(1 TO 56) AS INTEGER
COMMON SHARED QueueState AS LONG
DIM SHARED StackTable(1 TO 60) AS INTEGER
DIM SHARED PlayeTable(1 TO 50) AS INTEGER
COMMON SHARED PlayerState AS LONG
DIM SHARED EnemiTable(1 TO 56) AS INTEGER
DIM SHARED LevelTable(1 TO 38) AS INTEGER
COMMON SHARED LevelsState AS LONG
	REM a tab starts this line
DIM SHARED ItemsTable(1 TO 13) AS INTEGER
DIM SHARED ScoreTable(1 TO 42) AS INTEGER
COMMON SHARED ScoreState AS LONG
DIM SHARED MenusTable(1 TO 26) AS INTEGER
DATA 240, 241, 103, 32, 169, 39, 179, 188, 235, 151, 103, 112
DIM SHARED SaveTable(1 TO 18) AS INTEGER
COMMON SHARED SaveState AS LONG
DIM SHARED AiTable(1 TO 58) AS INTEGER
DIM SHARED PhysiTable(1 TO 9) AS INTEGER
COMMON SHARED PhysicsState AS LONG
DIM SHARED WorldTable(1 TO 47) AS INTEGER
DIM SHARED HudTable(1 TO 44) AS INTEGER
COMMON SHARED HudState AS LONG
