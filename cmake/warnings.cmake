# Compiler warnings. The program's own targets add -Wall -Wextra (and the client -Wshadow) through
# lumora_warnings(); LUMORA_WARNINGS_AS_ERRORS turns every warning of every target built here
# (program, server, tests, benchmarks) into an error. The default preset, and so CI, sets it.
option(LUMORA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

if(LUMORA_WARNINGS_AS_ERRORS AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-Werror)
endif()

# lumora_warnings(TARGET [FLAG…]): -Wall -Wextra and the extra flags given.
function(lumora_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra ${ARGN})
    endif()
endfunction()
