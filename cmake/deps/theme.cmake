# The system theme watch: the desktop portal over D-Bus on Linux, the registry on Windows.
if(WIN32)
    target_link_libraries(lumora_core PUBLIC advapi32)
elseif(UNIX AND NOT APPLE)
    find_package(Qt6 REQUIRED COMPONENTS DBus)
    target_link_libraries(lumora_core PUBLIC Qt6::DBus)
endif()
