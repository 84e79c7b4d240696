# CTest entries for a GoogleTest program: one per test suite, named
# "<Suite>.*" after the filter it runs, so that a program start (with the
# sanitizers, the dearest part of a short test) serves every case of the
# suite. The suites named in FRESH_PROCESS (a gtest filter "A.*:B.*") need a
# new process per case; each of their cases is its own entry "<Suite>.<Case>".
# Every entry writes gtest's XML report of its cases (name, result, time,
# failure text) into <build>/test-results/<program>/.
#
# The list is read from the program when CTest starts and the program is newer
# than the list, as gtest_discover_tests(... DISCOVERY_MODE PRE_TEST) does.
#
#   vard_suite_tests(<target> [FRESH_PROCESS <filter>] [DISCOVERY_TIMEOUT <s>])
set(VARD_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/discover_suites.cmake)

function(vard_suite_tests target)
  cmake_parse_arguments(S "" "FRESH_PROCESS;DISCOVERY_TIMEOUT" "" ${ARGN})
  if(NOT S_DISCOVERY_TIMEOUT)
    set(S_DISCOVERY_TIMEOUT 120)
  endif()
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites)
  set(list_file ${base}_tests.cmake)
  set(xml_dir ${CMAKE_BINARY_DIR}/test-results/${target})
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
endfunction()
