# Run by CTest (see SuiteTests.cmake): lists the cases of a GoogleTest
# program and writes one CTest entry per suite (unless PER_SUITE is OFF: those
# suites share processes), or per case for the suites that need a fresh
# process; none for the suites LEFT_OUT.
function(vard_write_suite_tests)
  cmake_parse_arguments(A "" "EXECUTABLE;FRESH_PROCESS;LEFT_OUT;PER_SUITE;WORKING_DIR;XML_DIR;TIMEOUT;OUTPUT" "EXECUTOR" ${ARGN})
  execute_process(COMMAND ${A_EXECUTOR} ${A_EXECUTABLE} --gtest_list_tests
                  WORKING_DIRECTORY ${A_WORKING_DIR}
                  TIMEOUT ${A_TIMEOUT}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${A_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
  endif()
  # "Suite." lines, each followed by its "  Case" lines; a parameterised
  # suite or case carries a "  # ..." comment after its name.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  string(REPLACE ":" ";" fresh "${A_FRESH_PROCESS}")
  string(REPLACE ":" ";" left_out "${A_LEFT_OUT}")
  set(out "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite ${CMAKE_MATCH_1})
      list(FIND fresh "${suite}.*" fresh_index)
      list(FIND left_out "${suite}.*" left_out_index)
      if(left_out_index GREATER -1)
        set(per_case OFF)
      elseif(fresh_index GREATER -1)
        set(per_case ON)
      else()
        set(per_case OFF)
        if(A_PER_SUITE)
          string(APPEND out "${suite}.*\n")
        endif()
      endif()
    elseif(per_case AND line MATCHES "^  ([^ ]+)( +#.*)?$")
      set(case ${CMAKE_MATCH_1})
      if(NOT case MATCHES "^DISABLED_")
        string(APPEND out "${suite}.${case}\n")
      endif()
    endif()
  endforeach()

  set(script "")
  string(REPLACE "\n" ";" names "${out}")
  foreach(name IN LISTS names)
    if(name STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[/*]" "_" file "${name}")
    string(REGEX REPLACE "\\._$" "" file "${file}")
    string(APPEND script
      "add_test([==[${name}]==] ${A_EXECUTOR} [==[${A_EXECUTABLE}]==] [==[--gtest_filter=${name}]==]"
      " [==[--gtest_output=xml:${A_XML_DIR}/${file}.xml]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${A_WORKING_DIR}]==]"
      # The limit of every entry, five times and more the longest one's time
      # on a fresh clone on two cores of a busy machine (ctest -j2): the
      # slowest reply sweep took 145 s, the 32-bit catalogue under qemu-i386
      # 332 s, a suite of the other programs at most 4 s.
      " TIMEOUT 1800")
    if(NOT name MATCHES "\\.\\*$")
      string(APPEND script " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    endif()
    string(APPEND script ")\n")
  endforeach()
  file(WRITE ${A_OUTPUT} "${script}")
endfunction()
