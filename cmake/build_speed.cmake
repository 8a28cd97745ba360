# Build time: a clean build of everything (program, server, about ninety test programs) on two
# cores. Included by the top CMakeLists.txt and by server/CMakeLists.txt (which also builds alone).
include_guard(GLOBAL)

# lld links the test programs several times faster than ld.bfd. Not for mingw: its GCC driver
# would look for a PE linker by that name.
option(LUMORA_USE_LLD "Link with lld where the compiler accepts -fuse-ld=lld" ON)
if(LUMORA_USE_LLD AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld LUMORA_HAVE_LLD)
    if(LUMORA_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# lumora_light_debug_info(): line tables only (-g1) in RelWithDebInfo for the targets of the
# calling directory and below. For tests and benchmarks: full debug info of their big test
# functions is about half of their compile time and most of their link input, and a failure
# still shows file and line. The program and the server keep full debug info.
macro(lumora_light_debug_info)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
    endif()
endmacro()
