# Runs tap_run on one scenario and checks its exit code and the message it
# gives on its error output. Arguments (-D): RUNNER, MODULE, OUT, SCENARIO,
# CODE, MESSAGE, and EMULATOR (a list joined with '|', may be empty).
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${RUNNER} --module ${MODULE} --out ${OUT} ${SCENARIO}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL "${CODE}")
  message(FATAL_ERROR "exit ${code}, expected ${CODE}\n${out}${err}")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "no message matching \"${MESSAGE}\" in:\n${err}")
endif()
message(STATUS "exit ${code}: ${err}")
