# Runs one script-level test and compares its trace with the expected events.
#   cmake -DTARV=... -DGAME=dir -DEXPECTED=file -DFRAMES=n -P check_trace.cmake
#
# The expected file holds one JSON object per line; blank lines and lines
# starting with '#' are skipped. Only trace events whose "ev" occurs in the
# expected file are compared, in order, and each must carry every field of
# its expected line with the same value. Fields the expected line leaves out
# (the "time" of the exit event, say) are not compared.
cmake_minimum_required(VERSION 3.20)

foreach(var TARV GAME EXPECTED FRAMES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_trace.cmake: -D${var}=... is missing")
  endif()
endforeach()

# A text as a CMake list of its lines. List separators and brackets inside
# JSON strings are first written as JSON escapes so that list handling leaves
# them alone; string(JSON) decodes them again.
function(split_lines text out)
  string(REPLACE ";" "\\u003b" text "${text}")
  string(REPLACE "[" "\\u005b" text "${text}")
  string(REPLACE "]" "\\u005d" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Optional further options for tarv, e.g. -DEXTRA="--input file".
set(extra)
if(DEFINED EXTRA)
  separate_arguments(extra UNIX_COMMAND "${EXTRA}")
endif()

file(READ ${EXPECTED} expected_text)
split_lines("${expected_text}" expected_all)
set(expected)
set(kinds)
foreach(line IN LISTS expected_all)
  if(line MATCHES "^[ \t]*$" OR line MATCHES "^#")
    continue()
  endif()
  string(JSON ev ERROR_VARIABLE json_error GET "${line}" ev)
  if(json_error)
    message(FATAL_ERROR "${EXPECTED}: not an event line: ${line}\n${json_error}")
  endif()
  list(APPEND expected "${line}")
  list(APPEND kinds "${ev}")
endforeach()

file(REMOVE_RECURSE ${GAME}/user)
execute_process(
  COMMAND ${TARV} --headless -w --trace - --frames ${FRAMES} --user-dir ${GAME}/user ${extra} ${GAME}
  OUTPUT_VARIABLE trace_text ERROR_VARIABLE stderr_text RESULT_VARIABLE status TIMEOUT 120)
if(NOT status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "tarv did not end normally (${status})\n${trace_text}\n${stderr_text}")
endif()

split_lines("${trace_text}" actual_all)
set(actual)
foreach(line IN LISTS actual_all)
  string(JSON ev ERROR_VARIABLE json_error GET "${line}" ev)
  if(NOT json_error AND ev IN_LIST kinds)
    list(APPEND actual "${line}")
  endif()
endforeach()

set(problems "")
list(LENGTH expected n_expected)
list(LENGTH actual n_actual)
if(NOT n_expected EQUAL n_actual)
  string(APPEND problems "expected ${n_expected} events, the trace has ${n_actual}\n")
endif()
set(i 0)
while(i LESS n_expected AND i LESS n_actual)
  list(GET expected ${i} want)
  list(GET actual ${i} got)
  string(JSON n_fields LENGTH "${want}")
  math(EXPR last "${n_fields} - 1")
  foreach(k RANGE ${last})
    string(JSON key MEMBER "${want}" ${k})
    string(JSON want_value GET "${want}" "${key}")
    string(JSON got_value ERROR_VARIABLE json_error GET "${got}" "${key}")
    if(json_error)
      string(APPEND problems "event ${i}: field \"${key}\" is missing\n")
    elseif(NOT "${want_value}" STREQUAL "${got_value}")
      string(APPEND problems
             "event ${i}: \"${key}\" is \"${got_value}\", expected \"${want_value}\"\n")
    endif()
  endforeach()
  math(EXPR i "${i} + 1")
endwhile()

if(problems)
  string(REPLACE ";" "\n" shown_expected "${expected}")
  string(REPLACE ";" "\n" shown_actual "${actual}")
  message(FATAL_ERROR "${problems}\n--- expected\n${shown_expected}\n--- compared trace events\n"
                      "${shown_actual}\n--- whole trace\n${trace_text}\n${stderr_text}")
endif()
message(STATUS "${n_expected} events match")
