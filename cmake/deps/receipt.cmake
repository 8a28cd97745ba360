# Receipt printing: libcups submits the receipt PDF so a refused job is seen (Linux and macOS).
if(NOT WIN32)
    find_package(Cups REQUIRED)
    target_link_libraries(lumora_core PUBLIC Cups::Cups)
endif()
