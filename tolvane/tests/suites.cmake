# Read by ctest when it starts (a TEST_INCLUDE_FILES entry written by
# CMakeLists.txt, which sets TOLVANE_TEST_PROGRAM and
# TOLVANE_TEST_WORKING_DIRECTORY): one test per GoogleTest suite of the test
# program, named as the suite, running every test of the suite in one
# process. A test that fails, or a sanitizer report, fails the suite; the
# output names the test.

if(NOT EXISTS "${TOLVANE_TEST_PROGRAM}")
  # Not built: one test that fails and says so.
  add_test(tolvane-tests_NOT_BUILT "${TOLVANE_TEST_PROGRAM}")
  return()
endif()

execute_process(
  COMMAND "${TOLVANE_TEST_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${TOLVANE_TEST_WORKING_DIRECTORY}"
  OUTPUT_VARIABLE tolvane_listing
  ERROR_VARIABLE tolvane_listing_errors
  RESULT_VARIABLE tolvane_listing_status
  TIMEOUT 60)
if(NOT tolvane_listing_status STREQUAL "0")
  message(FATAL_ERROR "cannot list the tests of ${TOLVANE_TEST_PROGRAM} (${tolvane_listing_status}):\n"
    "${tolvane_listing}${tolvane_listing_errors}")
endif()

# A suite is a line that starts in the first column and ends its name with a
# dot («Suite.», «Instance/Suite.», a typed suite's «Suite/0.  # TypeParam =
# ...»); its tests follow, indented.
string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_/]*\\." tolvane_suites "\n${tolvane_listing}")
if(NOT tolvane_suites)
  message(FATAL_ERROR "${TOLVANE_TEST_PROGRAM} lists no test suites:\n${tolvane_listing}")
endif()
# The longest suites under the sanitizers (seconds of an idle 2-core
# machine): ctest starts the highest COST first, so that they do not end the
# run alone.
set(tolvane_suite_costs HostileRequests=13 Plugin=9 Goldens=9 PluginTest=6 StructModule=5 Unicode=4)
foreach(tolvane_suite IN LISTS tolvane_suites)
  string(STRIP "${tolvane_suite}" tolvane_suite)
  string(REGEX REPLACE "\\.$" "" tolvane_suite "${tolvane_suite}")
  add_test("${tolvane_suite}" "${TOLVANE_TEST_PROGRAM}" "--gtest_filter=${tolvane_suite}.*"
    --gtest_also_run_disabled_tests)
  set_tests_properties("${tolvane_suite}" PROPERTIES WORKING_DIRECTORY "${TOLVANE_TEST_WORKING_DIRECTORY}")
  foreach(tolvane_suite_cost IN LISTS tolvane_suite_costs)
    if(tolvane_suite_cost MATCHES "^${tolvane_suite}=([0-9]+)$")
      set_tests_properties("${tolvane_suite}" PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
