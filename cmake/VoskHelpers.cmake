# Project-wide helpers: warnings on the project's own code and one test
# program per test file, registered with CTest.

function(vosk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Werror)
endfunction()

# vosk_test(<source> [WINDOWS] [LIBS <lib>...])
# Builds <source> into a test program named after it and registers its cases.
# WINDOWS: the test needs none of the stand-ins, so the Windows presets
# build it too, as <name>.exe, which the Wine lane runs; there the test
# support (platform/testing) is its Windows side.
# The fuzz build has no tests.
function(vosk_test source)
  if(VOSK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "WINDOWS" "" "LIBS" ${ARGN})
  if(WIN32 AND NOT ARG_WINDOWS)
    return()
  endif()
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  vosk_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} vosk_testing GTest::gtest GTest::gtest_main)
  if(WIN32)
    target_link_libraries(${name} PRIVATE vosk_late_imports)
    return()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
endfunction()

# vosk_product_binary(<target>)
# A program or DLL that ships. On Windows it gets the late-bound imports
# (platform/late_imports), so that it loads on Windows 5.2 too.
function(vosk_product_binary target)
  if(WIN32)
    target_link_libraries(${target} PRIVATE vosk_late_imports)
  endif()
endfunction()

# vosk_inproc_server(<target>)
# An in-process COM server library. On Linux, no symbol of it may be
# STB_GNU_UNIQUE, which would keep the library loaded after dlclose and so
# defeat DllCanUnloadNow.
function(vosk_inproc_server target)
  if(NOT WIN32)
    target_compile_options(${target} PRIVATE -fno-gnu-unique)
  endif()
endfunction()

# vosk_headers(<target> [FILE <path>])
# Gives <target>, and every target that links it, the headers of the folder
# it is declared in, under the name the code includes them by (the folder's
# path below the source root; below platform/ for the platform's folders),
# and no other folder of the tree. A target reaches another folder's headers
# only by linking that folder's library, so an include of a folder the
# target does not link does not compile; scripts/check-layers checks the
# direction of what is linked. FILE <path>: that one file of the tree
# instead, under its own path (a resource script that programs share).
function(vosk_headers target)
  cmake_parse_arguments(ARG "" "FILE" "" ${ARGN})
  if(ARG_FILE)
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${ARG_FILE})
    set(source ${ARG_FILE})
    set(stage ${CMAKE_BINARY_DIR}/headers/${name}.d)
  else()
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(source ${CMAKE_CURRENT_SOURCE_DIR})
    set(stage ${CMAKE_BINARY_DIR}/headers/${name})
    string(REGEX REPLACE "^platform/" "" name ${name})
  endif()
  if(NOT IS_SYMLINK ${stage}/${name})
    get_filename_component(parent ${stage}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${stage}/${name} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${stage})
  elseif(type STREQUAL "EXECUTABLE" OR type STREQUAL "MODULE_LIBRARY")
    target_include_directories(${target} PRIVATE ${stage})
  else()
    target_include_directories(${target} PUBLIC ${stage})
  endif()
endfunction()
