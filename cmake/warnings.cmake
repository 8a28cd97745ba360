# Compiler warnings for the program's own targets (not the tests). LUMORA_WARNINGS_AS_ERRORS makes
# any of them fail the build; it stays off until the -Wshadow findings are cleared.
option(LUMORA_WARNINGS_AS_ERRORS "Treat warnings in the program's own targets as errors" OFF)

# lumora_warnings(TARGET [FLAG…]): -Wall -Wextra and the extra flags given.
function(lumora_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra ${ARGN})
        if(LUMORA_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
    endif()
endfunction()
