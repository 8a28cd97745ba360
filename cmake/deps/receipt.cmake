# Receipt printing: libcups submits the receipt PDF so a refused job is seen (Linux and macOS).
if(NOT WIN32)
    find_package(Cups REQUIRED)
    target_link_libraries(lumora_core PUBLIC Cups::Cups)
endif()
if(WIN32)
    # The printer list is read from the spooler (EnumPrintersW).
    target_link_libraries(lumora_core PUBLIC winspool)
endif()
