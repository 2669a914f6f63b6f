# Checks the layer rule on the sources: a file includes only headers of its
# own layer and of the layers below it (docs/architecture.md). A file's
# layer is the first folder of its path under src/; files at the top of
# src/ are the program. Run as
#   cmake -DSRC=<source folder> -P check_layers.cmake
# and fails with one line per upward include.

cmake_minimum_required(VERSION 3.20)

# What each layer may include: itself and what lies below it.
set(may_common common)
set(may_platform common platform)
set(may_platforms common platform platforms)
set(may_gfx common platform gfx)
set(may_files common platform files)
set(may_encoders common platform gfx files sound encoders)
set(may_vm common platform files vm)
set(may_asm common platform files vm asm)
set(may_lang common platform files vm asm lang)
set(may_sound common platform files sound)
set(may_movie common platform files sound movie)
set(may_screen common platform gfx files vm movie screen)
set(may_runtime common platform platforms gfx files vm sound movie screen runtime)
set(may_commands ${may_runtime} commands)
set(may_program ${may_commands})

function(layer_of path out)
  if(path MATCHES "^([^/]+)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} program PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.cpp ${SRC}/*.h)
set(faults "")
foreach(rel ${sources})
  layer_of(${rel} from)
  if(NOT DEFINED may_${from})
    string(APPEND faults "  ${rel}: not in any layer (add src/${from}/ to check_layers.cmake)\n")
    continue()
  endif()
  file(STRINGS ${SRC}/${rel} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" target "${line}")
    if(NOT EXISTS ${SRC}/${target})
      continue()  # a header found elsewhere (tools, tests)
    endif()
    layer_of(${target} to)
    if(NOT to IN_LIST may_${from})
      string(APPEND faults "  ${rel} (${from}) includes ${target} (${to})\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Upward includes across layers:\n${faults}")
endif()
list(LENGTH sources count)
message(STATUS "Layers hold for ${count} sources")
