# Run as a script by the test headers_all_checked: lists the project headers
# that the built units include (from Ninja's record of the compiler's
# dependency output) and fails for each one that the header check does not
# compile on its own.
#   -DNINJA=<ninja> -DBUILD_DIR=<build tree> -DSOURCE_DIR=<source tree>
#   -DCHECKED=<file listing the checked headers, relative to the source tree>
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${NINJA} -C ${BUILD_DIR} -t deps
  OUTPUT_VARIABLE deps
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ninja -t deps failed in ${BUILD_DIR}")
endif()
file(STRINGS ${CHECKED} checked)

string(REGEX MATCHALL "\n    [^\n]*\\.h" lines "${deps}")
string(REPLACE "\n    " "" lines "${lines}")
list(REMOVE_DUPLICATES lines)
set(included)
foreach(line IN LISTS lines)
  get_filename_component(path ${line} ABSOLUTE BASE_DIR ${BUILD_DIR})
  file(RELATIVE_PATH in_build ${BUILD_DIR} ${path})
  file(RELATIVE_PATH in_source ${SOURCE_DIR} ${path})
  # Ninja keeps the records of units that are gone until it compacts its
  # log, so a header that was moved or deleted since can still be named.
  if(in_build MATCHES "^\\.\\./" AND NOT in_source MATCHES "^\\.\\./" AND EXISTS ${path})
    list(APPEND included ${in_source})
  endif()
endforeach()
list(REMOVE_DUPLICATES included)
if(NOT included)
  message(FATAL_ERROR "no project header found in the dependency record of ${BUILD_DIR}")
endif()

set(missing)
foreach(header IN LISTS included)
  if(NOT header IN_LIST checked)
    list(APPEND missing ${header})
  endif()
endforeach()
if(missing)
  list(SORT missing)
  list(JOIN missing "\n  " listing)
  message(FATAL_ERROR "headers included but not compiled on their own; list each with its "
    "target's sources in its directory's CMakeLists.txt:\n  ${listing}")
endif()
list(LENGTH included count)
message(STATUS "all ${count} included project headers are compiled on their own")
