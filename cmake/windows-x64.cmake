# SPDX-License-Identifier: MIT
# Windows x86-64 with mingw-w64 (Debian's g++-mingw-w64-x86-64-posix),
# statically linked; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Wine with a prefix of the build's own, without the prompts to install Mono
# and Gecko, and quiet; with the addresses of its processes not randomized
# (setarch -R).  Debian's wine64 is a loader at 0x7d000000 that starts
# without Wine's preloader, so that nothing holds the fixed page of the
# shared user data, 0x7ffe0000, before the C library places its heap, and
# Linux places a program's heap anywhere in the 1 GiB after its image: about
# one start in 8000 found its first 132 KiB of heap on that page, and Wine
# ended with status 1 before the program ran ("failed to map the shared user
# data", which WINEDEBUG=-all keeps quiet).  Not randomized, the heap starts
# at 0x7d005000.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
                                  WINEDLLOVERRIDES=mscoree,mshtml= setarch -R wine)
