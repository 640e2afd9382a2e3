# Shared helpers for the subsystem libraries, their test suites and benchmarks.

# vistrama_library(NAME [DEPS lib...])
# One static library per subsystem folder, built from every .cc in that folder
# (subfolders that are subsystems of their own add their own library).
function(vistrama_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(NOT sources)
    # A folder with headers only (or none yet) still gives its dependents the
    # include path and the libraries.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# vistrama_shared_object(NAME OUTPUT_NAME name EXPORTS version-script [DEPS lib...])
# A shared object (lib<name>.so) of every .cc in the folder, for the helper
# process: hidden visibility, and only the names the version script lists are
# exported. It is built without the tree's sanitizers so that it loads into
# any program, sanitized or not: an instrumented object would need the
# sanitizer's runtime in the program, and first in the lookup order.
function(vistrama_shared_object name)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;EXPORTS" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  add_library(${name} SHARED ${sources})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${ARG_EXPORTS})
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${name} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "^-f(no-)?sanitize")
      set_target_properties(${name} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
  # Every name it uses must come from what it links (-z defs).
  target_link_options(${name} PRIVATE "-Wl,--version-script=${ARG_EXPORTS}" "-Wl,-z,defs")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# vistrama_pch_cache_launcher(TARGET)
# ccache caches compiles that make or use a precompiled header only when it
# may ignore __TIME__/__DATE__ and definitions it cannot see (pch_defines,
# time_macros), and those that read a header newer than the compile's start
# (the header made moments before) only with include_file_mtime/ctime.
function(vistrama_pch_cache_launcher target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;${CCACHE_PROGRAM}")
  endif()
endfunction()

# vistrama_definitions_header(TARGET)
# Moves the target's own compile definitions (the folders of the test data,
# of the built programs and resources) from the command line into a header
# forced in first. ccache hashes every command-line definition of a compile
# that uses a precompiled header, and these hold the tree's absolute path, so
# on the command line they would keep another clone of the tree (CI's, another
# worktree's) from ever sharing the cached objects.
function(vistrama_definitions_header target)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  if(NOT definitions)
    return()
  endif()
  set(content "// The compile definitions of ${target} (cmake/VistramaHelpers.cmake).\n")
  foreach(definition IN LISTS definitions)
    if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
      string(APPEND content "#define ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
    else()
      string(APPEND content "#define ${definition} 1\n")
    endif()
  endforeach()
  set(header ${CMAKE_CURRENT_BINARY_DIR}/${target}_definitions.h)
  file(GENERATE OUTPUT ${header} CONTENT "${content}")
  set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "")
  target_compile_options(${target} PRIVATE -include ${header})
endfunction()

# vistrama_test_suite(LABEL LIBS lib... [TIMEOUT seconds] [TARGET name])
# One GoogleTest program per subsystem test folder, from every *_test.cc in it
# (named LABEL_tests unless TARGET names it, for a second folder of a label);
# each test is registered in CTest with the subsystem's label and a time limit
# (VISTRAMA_TEST_TIMEOUT unless the suite names a longer one), so that a hang
# fails the run with the test's name instead of stalling it.
set(VISTRAMA_TEST_TIMEOUT 240 CACHE STRING "Default time limit of one test, in seconds")
# The test files of a suite include mostly the same headers; compiled a few to
# a translation unit, those are read and instantiated once per batch instead
# of once per file.
option(VISTRAMA_TEST_UNITY "Compile the test files of each suite in batches (unity build)" ON)
set(VISTRAMA_TEST_UNITY_BATCH 8 CACHE STRING "Test files per unity batch")
function(vistrama_test_suite label)
  cmake_parse_arguments(ARG "" "TIMEOUT;TARGET" "LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${VISTRAMA_TEST_TIMEOUT})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  if(NOT sources)
    return()
  endif()
  set(target ${label}_tests)
  if(ARG_TARGET)
    set(target ${ARG_TARGET})
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} vistrama_test_support GTest::gmock
    GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
    VISTRAMA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  if(VISTRAMA_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${VISTRAMA_TEST_UNITY_BATCH})
    # Xlib's macros (Status, None, Bool) and its Window type would reach the
    # files batched after one that includes it: those files compile alone.
    foreach(source IN LISTS sources)
      file(STRINGS ${source} xlib REGEX "^#include <X11/" LIMIT_COUNT 1)
      if(xlib)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  if(TARGET vistrama_test_pch)
    target_precompile_headers(${target} REUSE_FROM vistrama_test_pch)
    vistrama_pch_cache_launcher(${target})
    # Once the folder has given the suite all its definitions.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vistrama_definitions_header [[${target}]])")
  endif()
  # Listing the tests starts the sanitized program once; on a loaded machine
  # that takes longer than CMake's five-second default. The tests see only
  # the fonts scripts/setup installs, whatever else the machine has.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${label} TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "FONTCONFIG_FILE=${PROJECT_SOURCE_DIR}/tests/support/fonts.conf")
endfunction()
