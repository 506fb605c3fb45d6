include(GoogleTest)

# kv_add_test(NAME LABEL label [LOCK resource] SOURCES src... LIBS lib...)
# One test executable per source directory; every test carries the label of
# the subsystem directory it covers. Tests of one LOCK never run at the same
# time (programs that share a machine-wide resource, such as the windows of a
# host or a fixed port).
function(kv_add_test name)
  cmake_parse_arguments(T "" "LABEL;LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "kv_add_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  kv_use_test_pch(${name})
  set(lock)
  if(T_LOCK)
    set(lock RESOURCE_LOCK ${T_LOCK})
  endif()
  # Listing the tests of a sanitizer build on a busy machine can take a
  # minute; the build must not fail for that.
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${T_LABEL} ${lock}
    DISCOVERY_TIMEOUT 300)
endfunction()

# kv_add_fuzzer(NAME SOURCES src... LIBS lib...)
# A libFuzzer target, built only in the fuzzing configuration. The fuzz body is
# a plain function in tests/fuzz/ that the ordinary tests also run over seeds.
function(kv_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KV_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()

# kv_add_benchmark(NAME SOURCES src... LIBS lib...)
# A Google Benchmark program in bench/. The tests run each one once, for a
# single short round, so that a benchmark that no longer builds or crashes is
# seen; the figures come from running the program by hand.
function(kv_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KV_BENCH)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main Threads::Threads)
  add_test(NAME ${name}_runs COMMAND ${name} --benchmark_min_time=0.0001)
  set_tests_properties(${name}_runs PROPERTIES LABELS bench TIMEOUT 300)
endfunction()
