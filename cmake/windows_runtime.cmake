# What the Windows application folder needs beside lumora.exe and lumora_app.dll: Qt's DLLs and the
# plug-ins the program loads, QCoro's and zint's DLLs, the mingw runtime and Qt's Turkish texts.
# Qt's own deploy script needs windeployqt, which a Linux host does not have, so the files are named
# here; the plug-ins sit in their usual subfolders, where qt.conf points Qt.

set(lumora_qt_modules Core Gui Widgets Network Svg PrintSupport Concurrent)
foreach(module IN LISTS lumora_qt_modules)
    install(FILES $<TARGET_FILE:Qt6::${module}> DESTINATION . COMPONENT client)
endforeach()

# platform, style, image formats (incl. SVG), SVG icons, TLS through Schannel. Printing on Windows
# is inside Qt PrintSupport itself.
set(lumora_qt_plugins
    platforms QWindowsIntegrationPlugin
    styles QWindowsVistaStylePlugin
    imageformats QSvgPlugin
    imageformats QICOPlugin
    imageformats QGifPlugin
    imageformats QJpegPlugin
    iconengines QSvgIconPlugin
    tls QSchannelBackendPlugin)
while(lumora_qt_plugins)
    list(POP_FRONT lumora_qt_plugins folder plugin)
    if(NOT TARGET Qt6::${plugin})
        message(FATAL_ERROR "The Windows Qt has no ${plugin} (${folder}): rebuild it with scripts/windows-sdk.")
    endif()
    install(FILES $<TARGET_FILE:Qt6::${plugin}> DESTINATION ${folder} COMPONENT client)
endwhile()

install(FILES $<TARGET_FILE:QCoro6::Core> $<TARGET_FILE:QCoro6::Network> DESTINATION . COMPONENT client)

get_filename_component(lumora_zint_lib_dir "${ZINT_LIBRARY}" DIRECTORY)
find_file(LUMORA_ZINT_DLL NAMES libzint.dll zint.dll HINTS "${lumora_zint_lib_dir}/../bin"
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${LUMORA_ZINT_DLL} DESTINATION . COMPONENT client)

# The compiler's runtime DLLs (C++ library, unwinder, POSIX threads).
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is.")
    endif()
    install(FILES ${dll_path} DESTINATION . COMPONENT client)
endforeach()

# Qt's Turkish texts are the same files on every platform: the host's.
find_file(LUMORA_QTBASE_TR qtbase_tr.qm PATHS /usr/share/qt6/translations
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
install(FILES ${LUMORA_QTBASE_TR} DESTINATION translations COMPONENT client)

# Paths relative to the folder of lumora.exe, wherever it is installed.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/qt.conf "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qt.conf DESTINATION . COMPONENT client)
