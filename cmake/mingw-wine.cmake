# Cross-compiles the plain Win32 parts with mingw-w64 and runs what it builds under Wine.
# The -posix compilers: the -win32 ones lack std::thread and friends.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime: the .exe needs no mingw DLLs beside it under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Everything Wine writes (registry, credentials) stays in the build folder.
if(NOT LUMORA_WINEPREFIX)
    set(LUMORA_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMORA_WINEPREFIX)
set(CMAKE_CROSSCOMPILING_EMULATOR
    env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=${LUMORA_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    /usr/lib/wine/wine64)
