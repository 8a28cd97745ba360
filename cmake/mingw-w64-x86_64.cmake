# Cross-compiles for 64-bit Windows with mingw-w64. The -posix compilers: the -win32 ones lack
# std::thread and friends, which Qt and the client both need.
#
# LUMORA_WINDOWS_SDK (cache variable or environment) names the prefix that scripts/windows-sdk
# fills with Windows builds of Qt, QCoro and zint; it becomes a find root so that find_package()
# sees those and never the Linux ones in /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT LUMORA_WINDOWS_SDK AND DEFINED ENV{LUMORA_WINDOWS_SDK})
    set(LUMORA_WINDOWS_SDK "$ENV{LUMORA_WINDOWS_SDK}")
endif()
# The script's default place, named after the host's Qt version (the SDK's Qt must equal it).
set(_lumora_host_qt_version_file /usr/lib/x86_64-linux-gnu/cmake/Qt6Core/Qt6CoreConfigVersion.cmake)
if(NOT LUMORA_WINDOWS_SDK AND EXISTS ${_lumora_host_qt_version_file})
    file(STRINGS ${_lumora_host_qt_version_file} _lumora_line REGEX "^set\\(PACKAGE_VERSION \"")
    string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" _lumora_host_qt_version "${_lumora_line}")
    if(_lumora_host_qt_version AND EXISTS "$ENV{HOME}/.cache/lumora/windows-sdk-${_lumora_host_qt_version}")
        set(LUMORA_WINDOWS_SDK "$ENV{HOME}/.cache/lumora/windows-sdk-${_lumora_host_qt_version}")
    endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMORA_WINDOWS_SDK)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(LUMORA_WINDOWS_SDK)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${LUMORA_WINDOWS_SDK}")
    list(APPEND CMAKE_PREFIX_PATH "${LUMORA_WINDOWS_SDK}")
endif()
# Qt's build tools (moc, rcc, uic) are the host's, of the same version.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
