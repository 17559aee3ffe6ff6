# launcher_add_test(NAME SOURCES... [LIBS libs...])
# One GoogleTest executable; its cases are discovered when ctest runs, not at build time.
function(launcher_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "LAUNCHER_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()
