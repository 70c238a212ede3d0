# Project-wide helpers: warnings on the project's own code and one test
# program per test file, registered with CTest.

function(vosk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Werror)
endfunction()

# vosk_test(<source> [LIBS <lib>...])
# Builds <source> into a test program named after it and registers its cases.
function(vosk_test source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  vosk_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vosk_testing GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
endfunction()
