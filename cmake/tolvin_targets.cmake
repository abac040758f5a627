# The identifier lists deduce std::array from over 256 initialisers, past
# clang's default fold-expression depth.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-fbracket-depth=1024)
endif()

# Warnings for our own code only; JUCE and the system headers are left alone.
function(tolvin_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# tolvin_add_library(name SOURCES ... [DEPS ...]): one static library per subsystem.
function(tolvin_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  tolvin_set_warnings(${name})
endfunction()

# tolvin_add_node_library(name SOURCES ... [DEPS ...]): the library of a node
# family (nodes/<family>), which compiles the IEEE 754 check of dsp/blocks
# under its own options, so that no node library builds with fast math.
function(tolvin_add_node_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  tolvin_add_library(${name}
    SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/dsp/blocks/ieee_math_check.cpp
    DEPS ${ARG_DEPS})
endfunction()

# tolvin_add_test(name SOURCES ... DEPS ... [LAUNCHER program]): one GoogleTest
# executable per subsystem; CTest runs it through the launcher when one is given.
function(tolvin_add_test name)
  cmake_parse_arguments(ARG "" "LAUNCHER" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tolvin_test_support GTest::gtest GTest::gmock)
  tolvin_set_warnings(${name})
  if(ARG_LAUNCHER)
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()
