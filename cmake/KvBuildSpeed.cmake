# How the tree compiles fast: every target compiles its sources in batches
# (unity builds), the test executables share one precompiled header of the
# test framework and the standard headers that tests include most, and every
# compile goes through ccache when it is installed. None of this changes what
# is built or checked: -DCMAKE_UNITY_BUILD=OFF
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON compiles every file alone, as written
# (scripts/build.sh plain).
#
# A unity batch is one translation unit, so names local to a file (anonymous
# namespace, static) must differ from those of the other files of its target.

# Defaults for every target defined after this point; a file added to a
# target's list needs nothing more.
set(CMAKE_UNITY_BUILD ON CACHE BOOL "Compile each target's sources in batches")
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16 CACHE STRING "Most sources in one unity batch")

# ccache in depend mode reuses the compiler's own dependency output instead of
# running the preprocessor a second time; the sloppiness lets it cache units
# compiled against a precompiled header. CCACHE_DISABLE=1 turns it off.
find_program(KV_CCACHE ccache)
if(KV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher env CCACHE_DEPEND=1 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${KV_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

# GCC takes a source file included into a unity batch for a header and warns
# when a class there derives from one in an anonymous namespace, as every test
# of a fixture local to its file does. The header check and the plain build
# keep the warning for real headers.
# GCC 12 also sees, across the larger inlining context of a batch, copies of
# short strings past their inline buffer that cannot happen (-Warray-bounds
# and -Wstringop-overflow on std::string's memcpy); the plain build and the
# sanitizer build keep checking real bounds.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-subobject-linkage>)
  add_compile_options($<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-array-bounds>)
  add_compile_options($<$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>:-Wno-stringop-overflow>)
endif()

# kv_use_test_pch(TARGET)
# Gives a test executable the precompiled header that every test executable
# shares. It is made by kvtestpch, a program of no tests of its own, because
# GCC uses a precompiled header only with the definitions and the kind of
# code (executable, not library) it was made with.
function(kv_use_test_pch target)
  if(NOT TARGET kvtestpch)
    set(unit ${PROJECT_BINARY_DIR}/kvtestpch.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "")
    add_executable(kvtestpch ${unit})
    target_link_libraries(kvtestpch PRIVATE GTest::gtest GTest::gtest_main)
    target_precompile_headers(kvtestpch PRIVATE
      <gtest/gtest.h>
      <algorithm> <cstdint> <cstring> <filesystem> <fstream> <functional>
      <memory> <sstream> <string> <vector>)
    if(KV_CCACHE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(kvtestpch PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM kvtestpch)
endfunction()
