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

# tessera_library(NAME [EXCLUDE file ...] [DEPS lib ...]): a static library of every source under
# the current folder and its family folders. A folder with a CMakeLists.txt of its own makes its
# own target and is left out. Sources are globbed so that parallel work on one subsystem never
# fights over a file list.
#
# Every library made here is recorded in the global property TESSERA_LIBRARIES; the test, bench and
# fuzz programs link that whole set, so a new library joins them without editing their lists.
#
# Subsystems that call each other (scene and physics; the game's app, race and menus) each name
# the other in DEPS. They stay separate static libraries: CMake accepts the cycle between static
# libraries and repeats the group on the link line, so no object library or link order is managed
# by hand.
function(tessera_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE own_lists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    get_filename_component(own_dir ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${own_dir}/")
  endforeach()
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tessera_strict(${name})
  set_property(GLOBAL APPEND PROPERTY TESSERA_LIBRARIES ${name})
endfunction()

# tessera_link_all(TARGET): links every library recorded so far (call after all subsystems).
function(tessera_link_all target)
  get_property(libraries GLOBAL PROPERTY TESSERA_LIBRARIES)
  target_link_libraries(${target} PRIVATE ${libraries})
endfunction()
