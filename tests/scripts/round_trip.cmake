# Disassembles an object file with tarvkit and assembles the listing again,
# and decompiles it and compiles the source again; both results must be the
# identical bytes.
#   cmake -DTARVKIT=... -DOBJECT=file.o -DWORK=dir -P round_trip.cmake
cmake_minimum_required(VERSION 3.20)
get_filename_component(stem ${OBJECT} NAME_WE)
file(MAKE_DIRECTORY ${WORK})
set(listing ${WORK}/${stem}.tasm)
set(again ${WORK}/${stem}.o)
execute_process(COMMAND ${TARVKIT} dis ${OBJECT} -o ${listing} RESULT_VARIABLE status
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarvkit dis ${OBJECT} failed (${status}): ${err}")
endif()
execute_process(COMMAND ${TARVKIT} asm ${listing} -o ${again} RESULT_VARIABLE status
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarvkit asm ${listing} failed (${status}): ${err}")
endif()
file(SHA256 ${OBJECT} want)
file(SHA256 ${again} got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "${again} differs from ${OBJECT}")
endif()

set(source ${WORK}/${stem}.tsc)
set(compiled ${WORK}/${stem}.cc.o)
execute_process(COMMAND ${TARVKIT} decomp ${OBJECT} -o ${source} RESULT_VARIABLE status
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarvkit decomp ${OBJECT} failed (${status}): ${err}")
endif()
execute_process(COMMAND ${TARVKIT} cc ${source} -o ${compiled} --no-lines RESULT_VARIABLE status
                ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tarvkit cc ${source} failed (${status}): ${err}")
endif()
file(SHA256 ${compiled} got)
if(NOT want STREQUAL got)
  message(FATAL_ERROR "${compiled} differs from ${OBJECT}")
endif()
