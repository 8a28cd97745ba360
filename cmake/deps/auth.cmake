# Token storage: the Secret Service through libsecret on Linux (Windows uses advapi32's Credential
# Manager, which needs nothing here). QtConcurrent runs the blocking store calls off the UI thread.
find_package(Qt6 REQUIRED COMPONENTS Concurrent)
target_link_libraries(lumora_core PUBLIC Qt6::Concurrent)
if(WIN32)
    target_link_libraries(lumora_core PUBLIC advapi32)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
    target_link_libraries(lumora_core PRIVATE PkgConfig::LIBSECRET)
endif()
