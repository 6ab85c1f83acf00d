# How the GoogleTest programs are registered with ctest: one ctest entry per
# program (and per kind of host it runs on), which runs the whole program
# in one process; tests/main/each_test_forked.cpp, the main linked into
# every such program, runs each test in a child of its own, so that it
# starts from the state at load, and prints the failed tests' output and a
# summary (each skip with its reason, each failure by name). Under qemu a
# test program is started once instead of once per test.
#
# kesmor_gtest(<program> [NAME <ctest name>] [FILTER <gtest filter>]
#              [TIMEOUT <s>] [JOBS <n>] [COST <n>] [ENVIRONMENT <var=value>...])
#   NAME     default: the program's name
#   TIMEOUT  a hung entry's end (default 3600 s); each test in it is ended
#            after 300 s (KESMOR_TEST_TIMEOUT)
#   JOBS     tests of the program run at once; ctest counts the entry as
#            that many of its jobs (PROCESSORS)
#   COST     ctest starts entries of a higher cost first
include_guard(GLOBAL)
add_library(kesmor_test_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/../tests/main/each_test_forked.cpp)
target_link_libraries(kesmor_test_main PUBLIC GTest::gtest kesmor_warnings)

function(kesmor_gtest program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;FILTER;TIMEOUT;JOBS;COST" "ENVIRONMENT")
  if(NOT arg_NAME)
    set(arg_NAME ${program})
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 3600)
  endif()
  if(NOT arg_JOBS)
    set(arg_JOBS 1)
  endif()
  # The main here comes before GoogleTest's own (gtest_main's archive
  # member is then never linked).
  get_target_property(has_main ${program} KESMOR_TEST_MAIN)
  if(NOT has_main)
    target_link_libraries(${program} PRIVATE kesmor_test_main)
    set_property(TARGET ${program} PROPERTY KESMOR_TEST_MAIN ON)
  endif()
  set(args)
  if(arg_FILTER)
    list(APPEND args --gtest_filter=${arg_FILTER})
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${program} ${args})
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT} PROCESSORS ${arg_JOBS})
  set_property(TEST ${arg_NAME} PROPERTY ENVIRONMENT KESMOR_TEST_JOBS=${arg_JOBS} ${arg_ENVIRONMENT})
  if(arg_COST)
    set_tests_properties(${arg_NAME} PROPERTIES COST ${arg_COST})
  endif()
endfunction()
