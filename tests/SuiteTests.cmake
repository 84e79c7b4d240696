# CTest entries for a GoogleTest program: one per test suite, named
# "<Suite>.*" after the filter it runs, so that a program start (with the
# sanitizers, the dearest part of a short test) serves every case of the
# suite. The suites named in FRESH_PROCESS (a gtest filter "A.*:B.*") need a
# new process per case; each of their cases is its own entry "<Suite>.<Case>".
# The suites named in LEFT_OUT (a filter of the same form) get no entry.
# Every entry writes gtest's XML report of its cases (name, result, time,
# failure text) into <build>/test-results/<program>/.
#
# With SHARED_PROCESSES <n>, the other suites get no entries of their own:
# their cases are dealt anew each run into <n> processes, entries
# "<program>_shuffled_<i>" (after the entry "<program>_shuffled_deal"), each
# case once and in a new order: a case that leaves process-wide state behind
# (link record, kept host functions, folders, caches, the current folder, the
# environment, signal handlers) breaks another there, and over the runs each
# case meets every other in one process. The cases are dealt by their times
# in the last run, so that the processes take about as long. Each process
# prints what its failed cases printed, then its filter and the number gtest
# shuffled by, which run its cases again so. Each of these processes has a temporary folder and home of its
# own, as cases of one suite run in several of them at once.
#
# The list is read from the program when CTest starts and the program is newer
# than the list, as gtest_discover_tests(... DISCOVERY_MODE PRE_TEST) does.
#
#   vard_suite_tests(<target> [FRESH_PROCESS <filter>] [LEFT_OUT <filter>] [SHARED_PROCESSES <n>]
#                    [DISCOVERY_TIMEOUT <s>])
set(VARD_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/discover_suites.cmake)
set(VARD_DEAL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/deal_cases.py)

function(vard_suite_tests target)
  cmake_parse_arguments(S "" "FRESH_PROCESS;LEFT_OUT;SHARED_PROCESSES;DISCOVERY_TIMEOUT" "" ${ARGN})
  if(NOT S_DISCOVERY_TIMEOUT)
    set(S_DISCOVERY_TIMEOUT 120)
  endif()
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites)
  set(list_file ${base}_tests.cmake)
  set(xml_dir ${CMAKE_BINARY_DIR}/test-results/${target})
  if(S_SHARED_PROCESSES)
    set(per_suite OFF)
  else()
    set(per_suite ON)
  endif()
  string(CONCAT content
    "if(EXISTS [==[$<TARGET_FILE:${target}>]==])\n"
    "  if(NOT EXISTS [==[${list_file}]==] OR\n"
    "     NOT [==[${list_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR\n"
    "     NOT [==[${list_file}]==] IS_NEWER_THAN [==[${VARD_SUITE_TESTS_SCRIPT}]==] OR\n"
    "     NOT [==[${list_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${VARD_SUITE_TESTS_SCRIPT}]==])\n"
    "    vard_write_suite_tests(\n"
    "      EXECUTABLE [==[$<TARGET_FILE:${target}>]==]\n"
    "      EXECUTOR [==[${emulator}]==]\n"
    "      FRESH_PROCESS [==[${S_FRESH_PROCESS}]==]\n"
    "      LEFT_OUT [==[${S_LEFT_OUT}]==]\n"
    "      PER_SUITE ${per_suite}\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      XML_DIR [==[${xml_dir}]==]\n"
    "      TIMEOUT [==[${S_DISCOVERY_TIMEOUT}]==]\n"
    "      OUTPUT [==[${list_file}]==])\n"
    "  endif()\n"
    "  include([==[${list_file}]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)

  if(S_SHARED_PROCESSES)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_shuffled)
    set(filter "*")
    set(apart ${S_FRESH_PROCESS} ${S_LEFT_OUT})
    if(apart)
      list(JOIN apart ":" apart)
      set(filter "-${apart}")
    endif()
    add_test(NAME ${target}_shuffled_deal
             COMMAND ${Python3_EXECUTABLE} ${VARD_DEAL_SCRIPT} ${filter} ${S_SHARED_PROCESSES} ${dir}
                     ${xml_dir} ${emulator} $<TARGET_FILE:${target}>)
    # Started first, with the processes it deals to.
    set_tests_properties(${target}_shuffled_deal PROPERTIES FIXTURES_SETUP ${target}_shuffled COST 20000)
    math(EXPR last "${S_SHARED_PROCESSES} - 1")
    foreach(n RANGE ${last})
      file(MAKE_DIRECTORY ${dir}/home-${n}/tmp)
      add_test(NAME ${target}_shuffled_${n}
               COMMAND ${Python3_EXECUTABLE} ${VARD_DEAL_SCRIPT} --run ${dir}/${n}.flags
                       ${emulator} $<TARGET_FILE:${target}>
                       --gtest_output=xml:${xml_dir}/shuffled_${n}.xml
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      # The longest entries: started first, none keeps a lone core busy at
      # the end. The limit is five times the longest one's time on a fresh
      # clone on two cores of a busy machine (ctest -j2), where the cases are
      # dealt by count, not by their last times: 463 s.
      set_tests_properties(${target}_shuffled_${n} PROPERTIES TIMEOUT 2400 COST 10000
        FIXTURES_REQUIRED ${target}_shuffled
        ENVIRONMENT "TMPDIR=${dir}/home-${n}/tmp;HOME=${dir}/home-${n}")
    endforeach()
  endif()
endfunction()
