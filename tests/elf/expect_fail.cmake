# Runs the ELF check on a module that must fail it, and passes only when
# the check ends with its failure code and reports the expected fault.
#   -DCHECKER=<elfcheck> -DEMULATOR=<a|b|c> -DARGS=<a|b|c> -DEXPECT=<regex>
string(REPLACE "|" ";" emulator "${EMULATOR}")
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${emulator} ${CHECKER} ${args}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "the check ended with '${rc}', not with its failure code 1")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "the check did not report '${EXPECT}'")
endif()
