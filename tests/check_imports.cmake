# The add-in, the run-time and the test host ask the file system and the
# clock with the run-time's own calls (platform/FileQueries.h,
# FileReplacement.h, Clock.h), which every part makes in 64-bit time: on a
# 32-bit system the C++ library's file queries and system clock make them in
# 32-bit time and fail on a file or a moment past January 2038. Of std::filesystem only what
# asks no file's status may be used: paths, absolute, current_path, remove,
# remove_all and the reading of a folder's names.
execute_process(COMMAND nm -D --undefined-only -C ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(used)
foreach(line ${lines})
  string(REGEX REPLACE "^ *U " "" name "${line}")
  if(name MATCHES "std::chrono::[^ ]*system_clock::now")
    list(APPEND used "${name}")
  elseif(name MATCHES "std::filesystem::" AND NOT name MATCHES
         "^(typeinfo for )?std::filesystem::(__cxx11::(path|directory_iterator|filesystem_error)|absolute|current_path|remove|remove_all)[^A-Za-z_]")
    list(APPEND used "${name}")
  endif()
endforeach()
if(used)
  list(JOIN used "\n  " shown)
  message(FATAL_ERROR "${LIB} asks the C++ library:\n  ${shown}")
endif()
message(STATUS "${LIB}: no file query or clock of the C++ library")
