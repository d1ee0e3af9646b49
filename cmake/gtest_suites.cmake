# Run by ctest before the tests (see corvane_add_suite_tests in corvane.cmake):
# lists the suites of a GoogleTest program and writes one ctest test per suite,
# named LABEL:Suite, that runs all its cases in one process. The list is written
# again when the program is newer than it, or when the last listing failed: a failed
# listing must not hide the suites from the runs that follow.

# corvane_write_suite_tests(PROGRAM WORKDIR LABEL TIMEOUT OUT)
function(corvane_write_suite_tests program workdir label timeout out)
  if(EXISTS "${out}" AND "${out}" IS_NEWER_THAN "${program}")
    file(STRINGS "${out}" failed_listing LIMIT_COUNT 1 REGEX "--gtest_list_tests")
    if(NOT failed_listing)
      return()
    endif()
  endif()
  execute_process(COMMAND "${program}" --gtest_list_tests
                  WORKING_DIRECTORY "${workdir}" TIMEOUT 120
                  OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    # The failure shows as a test of its own, with the program's own words.
    file(WRITE "${out}" "add_test([==[${label}:list]==] \"${program}\" --gtest_list_tests)\n"
         "set_tests_properties([==[${label}:list]==] PROPERTIES LABELS ${label} WORKING_DIRECTORY \"${workdir}\")\n")
    return()
  endif()
  # Only the suite lines matter; the comments of typed suites may hold list separators.
  string(REPLACE ";" "," output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(script "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( *#.*)?$")
      set(test "${label}:${CMAKE_MATCH_1}")
      string(APPEND script
             "add_test([==[${test}]==] \"${program}\" [==[--gtest_filter=${CMAKE_MATCH_1}.*]==])\n"
             "set_tests_properties([==[${test}]==] PROPERTIES LABELS ${label} "
             "WORKING_DIRECTORY \"${workdir}\" TIMEOUT ${timeout})\n")
    endif()
  endforeach()
  file(WRITE "${out}" "${script}")
endfunction()
