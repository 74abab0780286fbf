# Cross-builds a 64-bit Windows program with mingw-w64 (the g++-posix variant, whose C++
# runtime has std::thread and friends) and runs what it builds under wine.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64.cmake ...   (or the preset "windows")
#
# Every program is linked statically, so the .exe needs no DLL beside it (no libgcc_s,
# libstdc++ or libwinpthread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(INCJOIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${INCJOIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${INCJOIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${INCJOIN_MINGW_TRIPLE}-windres)

# Headers and libraries come from the cross root only; programs (wine among them) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${INCJOIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The emulator that runs the built programs: tests, and the test discovery of GoogleTest.
# Debian installs the 64-bit loader as /usr/lib/wine/wine64 and puts only the wrapper "wine"
# on the PATH (which picks wine64 when no 32-bit wine is installed). The wine prefix, the debug
# channels and the one-time start of the prefix are set by the project (cmake/wine.cmake).
find_program(INCJOIN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(INCJOIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${INCJOIN_WINE})
endif()

# GCC 12 warns falsely of overlapping copies inside std::string's operator+ when it inlines
# them (GCC bug 105329); the cross compiler inlines more there than the native one does.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
