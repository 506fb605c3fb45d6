# kv_check_headers()
# Compiles every header of the project on its own, each in a translation unit
# that includes nothing else, with the include paths, definitions and options
# of the target that owns it. Called once, after every target is defined.
#
# The headers come from the targets' source lists, not from the file system:
# each listed X.cpp brings the X.h beside it, and a header without a source
# file of its own is listed with its target's sources. The check builds as the
# target check_headers, which scripts/build.sh builds after the release
# configuration (a build step, not a test: it compiles several hundred units);
# the test headers_all_checked fails for a project header that some unit
# includes but the check does not cover (one that nobody listed).

function(kv_check_headers)
  kv_all_targets(targets)
  set(checked)
  set(check_targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(headers)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      if(path MATCHES "\\.cpp$")
        string(REGEX REPLACE "\\.cpp$" ".h" path ${path})
        if(NOT EXISTS ${path})
          continue()
        endif()
      elseif(NOT path MATCHES "\\.h$")
        continue()
      endif()
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
      if(relative MATCHES "^\\.\\." OR relative IN_LIST checked)
        continue()
      endif()
      list(APPEND checked ${relative})
      set(unit ${PROJECT_BINARY_DIR}/headercheck/${relative}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${relative}\"\n")
      list(APPEND headers ${unit})
    endforeach()
    if(NOT headers)
      continue()
    endif()
    set(check headercheck_${target})
    add_library(${check} OBJECT EXCLUDE_FROM_ALL ${headers})
    set_target_properties(${check} PROPERTIES
      UNITY_BUILD OFF
      DISABLE_PRECOMPILE_HEADERS ON)
    # These evaluate over the owner's link dependencies too.
    target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_compile_options(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
    list(APPEND check_targets ${check})
  endforeach()

  list(SORT checked)
  list(JOIN checked "\n" listing)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/headercheck/checked.txt CONTENT "${listing}\n")
  add_custom_target(check_headers DEPENDS ${check_targets})

  add_test(NAME headers_all_checked
    COMMAND ${CMAKE_COMMAND}
      -DNINJA=${CMAKE_MAKE_PROGRAM}
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DCHECKED=${PROJECT_BINARY_DIR}/headercheck/checked.txt
      -P ${PROJECT_SOURCE_DIR}/cmake/KvHeadersCovered.cmake)
  set_tests_properties(headers_all_checked PROPERTIES LABELS build)
endfunction()
