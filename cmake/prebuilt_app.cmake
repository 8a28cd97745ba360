# The application library of another build folder of these same sources, for a package of another
# version: the library holds no version, so only the host is compiled here.
set(prebuilt_app
    "${LUMORA_PREBUILT_APP}/src/${CMAKE_SHARED_LIBRARY_PREFIX}lumora_app${CMAKE_SHARED_LIBRARY_SUFFIX}")
if(NOT EXISTS "${prebuilt_app}")
    message(FATAL_ERROR "LUMORA_PREBUILT_APP: ${prebuilt_app} not found; build lumora_app there first.")
endif()
add_library(lumora_app SHARED IMPORTED GLOBAL)
set_target_properties(lumora_app PROPERTIES
    IMPORTED_LOCATION "${prebuilt_app}"
    IMPORTED_SONAME "${CMAKE_SHARED_LIBRARY_PREFIX}lumora_app${CMAKE_SHARED_LIBRARY_SUFFIX}"
    INTERFACE_INCLUDE_DIRECTORIES "${PROJECT_SOURCE_DIR}/src"
    INTERFACE_COMPILE_DEFINITIONS "QT_NO_KEYWORDS"
    INTERFACE_LINK_LIBRARIES "Qt6::Widgets;Qt6::Gui;Qt6::Core")
