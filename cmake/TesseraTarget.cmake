# Flags for the project's own targets only: system packages (GoogleTest, Benchmark) are not ours
# to police. Strict IEEE arithmetic because 16.16 conversions of floats must be bit-exact.
function(tessera_strict target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Werror
    -ffp-contract=off -fno-fast-math
    # The game's operator new returns null when the heap is exhausted: check before constructing.
    $<$<COMPILE_LANGUAGE:CXX>:-fcheck-new>
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
endfunction()

# tessera_library(NAME DIR [DEPS ...]): a static library of every source in DIR.
# Sources are globbed so that parallel work on one subsystem never fights over a file list.
function(tessera_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tessera_strict(${name})
endfunction()
