# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread
# model, packages g++-mingw-w64-x86-64-posix and mingw-w64-tools). Programs are
# linked statically, so that they need only KERNEL32 and msvcrt, and run under
# Wine when CMake or CTest runs one, through tools/wine_server.sh run (the
# tests' Wine server, a fixed address layout).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

# Headers and libraries come from the MinGW-w64 tree only; programs (the
# build's own tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
get_filename_component(wine_server ${CMAKE_CURRENT_LIST_DIR}/../tools/wine_server.sh ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${wine_server} run wine)
