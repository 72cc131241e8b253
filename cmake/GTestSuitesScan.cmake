# Run after a test program is built: lists its tests and writes one CTest
# test per test suite (all tests of a suite in one process), so a run starts
# a few hundred processes instead of one per test.
# Inputs: TEST_EXECUTABLE, CTEST_FILE, PREFIX, LABEL, WORKDIR, TEST_ENV.
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing the tests of ${TEST_EXECUTABLE} failed: ${status}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  # Suite lines start in column 0 and end with '.', maybe followed by a comment.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([=[${PREFIX}${suite}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([=[${PREFIX}${suite}]=] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
      " LABELS ${LABEL} ENVIRONMENT [==[${TEST_ENV}]==])\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
