# Runs tap_run on one scenario and checks its exit code and the message it
# gives on its error output, which must appear once in all it printed.
# Arguments (-D): RUNNER, MODULE, OUT, SCENARIO, CODE, MESSAGE, and EMULATOR
# (a list joined with '|', may be empty).
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${RUNNER} --module ${MODULE} --out ${OUT} ${SCENARIO}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "${CODE}")
  message(FATAL_ERROR "exit ${code}, expected ${CODE}\n${out}${err}")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "no message matching \"${MESSAGE}\" in:\n${err}")
endif()
# Counted without its leading "file:line: ", which a repeat may leave out.
string(REGEX REPLACE "^[^:]*:([0-9]+:)? " "" core "${MESSAGE}")
string(REGEX MATCHALL "${core}" found "${out}${err}")
list(LENGTH found times)
if(NOT times EQUAL 1)
  message(FATAL_ERROR "the message is printed ${times} times:\n${out}${err}")
endif()
message(STATUS "exit ${code}: ${err}")
