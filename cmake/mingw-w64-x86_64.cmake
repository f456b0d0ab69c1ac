# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain (POSIX threads, so that
# std::thread works). The cross-built programs and tests run under Wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DMIRVAN_GUI=OFF -DMIRVAN_BENCH=OFF
#   cmake --build build-win && (cd build-win && ctest)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIRVAN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIRVAN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRVAN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRVAN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MIRVAN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically, the programs need none of the toolchain's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine in a prefix of their own inside the build folder.
find_program(MIRVAN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(MIRVAN_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(MIRVAN_WINE)
    set(MIRVAN_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for running the tests")
    # No display and no downloads: the Mono and Gecko installers are switched off. Wine takes the
    # Windows locale from LC_ALL: C.UTF-8 gives English (United States) with code page 1252, and
    # UTF-8 file names on the Unix side.
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_COMMAND} -E env WINEPREFIX=${MIRVAN_WINE_PREFIX} WINEDEBUG=-all LC_ALL=C.UTF-8
        "WINEDLLOVERRIDES=mscoree,mshtml=" ${MIRVAN_WINE})
endif()
