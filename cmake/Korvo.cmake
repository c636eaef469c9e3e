# Helpers that give every subsystem library, test and benchmark the same shape.

# korvo_library(NAME SOURCES... [DEPS targets...])
# One static library per subsystem folder; the repository root is the include root,
# so headers are included as "platform/engine/world.h".
function(korvo_library name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${K_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${K_DEPS})
endfunction()

# korvo_test(NAME SOURCES... [DEPS targets...] [TIMEOUT seconds] [LABELS ...])
# One GoogleTest program per subsystem, registered with ctest under a timeout.
function(korvo_test name)
  cmake_parse_arguments(K "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 120)
  endif()
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE ${K_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set(environment "KORVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORVO_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(KORVO_SANITIZE)
    # The daemons the tests start inherit it too.
    list(APPEND environment "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${K_TIMEOUT} ENVIRONMENT "${environment}")
  if(K_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${K_LABELS}")
  endif()
endfunction()

# korvo_bench(NAME SOURCES... [DEPS targets...])
# A Google Benchmark program; `make bench` runs every one (listed in benchmarks.txt).
function(korvo_bench name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE ${K_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY KORVO_BENCHMARKS "$<TARGET_FILE:${name}>")
endfunction()

# korvo_soak(NAME COMMAND program args... [TIMEOUT seconds])
# A long load or soak run as a ctest test with the label `soak`: left out of `make test`,
# run with `ctest -L soak` in the benchmark build.
function(korvo_soak name)
  cmake_parse_arguments(K "" "TIMEOUT" "COMMAND" ${ARGN})
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 900)
  endif()
  add_test(NAME ${name} COMMAND ${K_COMMAND})
  set_tests_properties(${name} PROPERTIES LABELS soak TIMEOUT ${K_TIMEOUT}
    ENVIRONMENT "KORVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KORVO_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
