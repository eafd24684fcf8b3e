# Declares one test program's cases to ctest in groups, each group one
# process: a GoogleTest suite, a long suite cut into runs of at most
# TR_CASES_PER_PROCESS cases, short suites side by side together up to as
# many cases. Starting a sanitized test program
# costs up to a tenth of a second, as much as most cases take, so a process
# per case would spend most of the suite starting programs.
#
# Run by ctest (through the program's include file) whenever the program is
# newer than the list this writes; the list is what ctest then includes.
# Set by the caller:
#   TR_PROGRAM            the program's file
#   TR_PROGRAM_NAME       its name, the first part of every group's name
#   TR_GROUPS_FILE        the list of add_test() calls to write
#   TR_CASES_PER_PROCESS  the most cases one process runs
#   TR_GROUP_ENVIRONMENT  the environment of every group (a list)
#   TR_SCRATCH_ROOT       the folder under which each group gets its own
#   TR_TIMEOUT            seconds a group may take
#
# A group is named PROGRAM:SUITE (PROGRAM:SUITE,SUITE,... for short suites
# together), or PROGRAM:SUITE:K/N for the K-th of N runs of a long suite,
# so `ctest -R` picks programs and suites; the output of a failed group
# names its failed cases. Each group's scratch folder is named after its
# first suite (and its run).

execute_process(COMMAND "${TR_PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing
                RESULT_VARIABLE listed
                TIMEOUT 60)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TR_PROGRAM} --gtest_list_tests failed (${listed}):\n${listing}")
endif()

# The listing: a suite per line ("Prefix/Suite." and maybe "  # TypeParam =
# ..."), its cases under it indented by two spaces ("Case/3  # GetParam()
# = ..."); the comments go first, as their values may hold any character.
# Disabled cases do not run, so they join no group.
set(suites "")
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ #]+)")
    set(case "${CMAKE_MATCH_1}")
    if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "^(.*/)?DISABLED_")
      list(APPEND "cases_${suite}" "${case}")
    endif()
  elseif(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set("cases_${suite}" "")
  endif()
endforeach()

function(tr_declare_group group leaf filter)
  string(MAKE_C_IDENTIFIER "${leaf}" leaf)
  set(environment ${TR_GROUP_ENVIRONMENT} "TR_TEST_TMP=${TR_SCRATCH_ROOT}/${leaf}")
  file(APPEND "${TR_GROUPS_FILE}"
    "add_test([==[${group}]==] [==[${TR_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${group}]==] PROPERTIES TIMEOUT ${TR_TIMEOUT} ENVIRONMENT [==[${environment}]==])\n")
endfunction()

# The short suites waiting to be declared as one group, and their cases.
set(together "")
set(togetherCases 0)
macro(tr_declare_together)
  if(together)
    list(GET together 0 first)
    string(REPLACE ";" "," names "${together}")
    string(REPLACE ";" ".*:" filter "${together}")
    tr_declare_group("${TR_PROGRAM_NAME}:${names}" "${first}" "${filter}.*")
  endif()
  set(together "")
  set(togetherCases 0)
endmacro()

file(WRITE "${TR_GROUPS_FILE}" "")
foreach(suite IN LISTS suites)
  list(LENGTH "cases_${suite}" count)
  if(count EQUAL 0)
    continue()
  endif()
  if(count LESS_EQUAL TR_CASES_PER_PROCESS)
    math(EXPR togetherCases "${togetherCases} + ${count}")
    if(togetherCases GREATER TR_CASES_PER_PROCESS)
      tr_declare_together()
      set(togetherCases ${count})
    endif()
    list(APPEND together "${suite}")
    continue()
  endif()
  # Runs of nearly equal length, dealt case by case: a parameterised suite
  # lists each test's cases together, and the long ones (a test that kills
  # programs, say) go to different runs instead of all to one.
  math(EXPR runs "(${count} + ${TR_CASES_PER_PROCESS} - 1) / ${TR_CASES_PER_PROCESS}")
  math(EXPR lastCase "${count} - 1")
  foreach(run RANGE 1 ${runs})
    set(filter "")
    math(EXPR first "${run} - 1")
    foreach(i RANGE ${first} ${lastCase} ${runs})
      list(GET "cases_${suite}" ${i} case)
      list(APPEND filter "${suite}.${case}")
    endforeach()
    string(REPLACE ";" ":" filter "${filter}")
    tr_declare_group("${TR_PROGRAM_NAME}:${suite}:${run}/${runs}" "${suite}_${run}" "${filter}")
  endforeach()
endforeach()
tr_declare_together()
