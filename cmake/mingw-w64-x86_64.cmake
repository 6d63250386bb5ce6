# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and Qt's threads need). Used for Qt itself, the router libraries and Tabla.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABLA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TABLA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABLA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TABLA_MINGW_TRIPLET}-windres)

# Libraries and headers come only from the MinGW sysroot and the prefixes given in
# CMAKE_PREFIX_PATH / CMAKE_FIND_ROOT_PATH (the cross-built Qt and router libraries);
# programs run during the build (moc, rcc, uic) come from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TABLA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run the cross-built programs through Wine.
find_program(TABLA_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(TABLA_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TABLA_WINE64})
endif()
