# The programs' main (each_test_forked.cpp) as ctest and scripts/test-all see
# it, on selftest.cpp: each test starts from the state at load; a failure,
# a crash and a hang are each named, with the failure's own output; the
# summary gives every skip's reason; the status is 1 with a failed test
# and 0 without.
#   -DPROGRAM=<kesmor_selftest> -DEMULATOR=<a|b|c or empty>
string(REPLACE "|" ";" emulator "${EMULATOR}")

function(run status out)
  execute_process(COMMAND ${emulator} ${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE o
                  ERROR_VARIABLE o)
  if(NOT rc EQUAL status)
    message(FATAL_ERROR "status ${rc}, wanted ${status}:\n${o}")
  endif()
  set(${out} "${o}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/script_expect.cmake)

set(ENV{KESMOR_TEST_JOBS} 2)
run(0 out)
expect("${out}" "\\[       OK \\] State.FirstStartsFromLoad")
expect("${out}" "\\[       OK \\] State.SecondStartsFromLoad")
expect("${out}" "kesmor_selftest: 6 tests, 5 passed, 1 skipped, 0 failed")
expect("${out}" "\nskipped: kesmor_selftest Skips.GivesItsReason: the reason of the skip\n")

set(ENV{KESMOR_SELFTEST_FAULTS} 1)
set(ENV{KESMOR_TEST_TIMEOUT} 2)
set(ENV{KESMOR_HOST_LACKS} rename)
run(1 out)
expect("${out}" "the failure's own text")
expect("${out}" "kesmor_selftest \\(host lacks rename\\): 6 tests, 2 passed, 1 skipped, 3 failed")
expect("${out}" "\nfailed: kesmor_selftest \\(host lacks rename\\) Faults.Fails: failed")
expect("${out}" "\nfailed: kesmor_selftest \\(host lacks rename\\) Faults.Crashes: ended by signal 6")
expect("${out}" "\nfailed: kesmor_selftest \\(host lacks rename\\) Faults.Hangs: hung")
