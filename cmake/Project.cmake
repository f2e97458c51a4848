# Shared build functions for modules, tests and benchmarks.

set(HL_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)

# Our own code: warnings as errors.
function(hl_warnings target)
  target_compile_options(${target} PRIVATE ${HL_WARNINGS})
endfunction()

# hl_add_module(NAME SOURCES ... [GLUE] [RC script.rc] [LIBS ...])
# A vessel or Launchpad module: root/Modules/NAME.so, linked against libhost.
function(hl_add_module name)
  cmake_parse_arguments(M "GLUE" "RC" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${M_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${HL_ROOT_DIR}/Modules)
  target_link_libraries(${name} PRIVATE host ${M_LIBS})
  if(M_GLUE)
    target_link_libraries(${name} PRIVATE hostglue)
  endif()
  if(M_RC)
    if(COMMAND hl_add_resources)
      hl_add_resources(${name} ${M_RC})
    endif()
  endif()
  hl_warnings(${name})
  if(TARGET hostroot)
    add_dependencies(hostroot ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY HL_MODULES ${name})
endfunction()

# hl_add_test(NAME SOURCES ... [LIBS ...])
function(hl_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE host ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE HL_BUILD_ROOT="${HL_ROOT_DIR}"
    HL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  hl_warnings(${name})
  if(TARGET hostroot)
    add_dependencies(${name} hostroot)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()

# hl_add_bench(NAME SOURCES ... [LIBS ...])
function(hl_add_bench name)
  if(NOT HL_BENCHMARKS OR NOT TARGET benchmark::benchmark)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE host ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE HL_BUILD_ROOT="${HL_ROOT_DIR}"
    HL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  hl_warnings(${name})
  if(TARGET hostroot)
    add_dependencies(${name} hostroot)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake)
