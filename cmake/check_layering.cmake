# cmake -DTOLVIN_LAYERING_INPUT=<file> -P check_layering.cmake
#
# Fails when a library or test-support file includes from a layer it may not
# use, when a layer's target links one it may not use, or when the list of
# subsystems names a subsystem before one it uses (the rules are in
# layering.cmake). The input file sets TOLVIN_CHECK_SOURCE_DIR (the top of
# the tree to read), TOLVIN_CHECK_SUBSYSTEMS and TOLVIN_CHECK_LINKS
# ("target|layer|linked target|linked layer" entries).
cmake_minimum_required(VERSION 3.22)

include(${CMAKE_CURRENT_LIST_DIR}/layering.cmake)
include(${TOLVIN_LAYERING_INPUT})

set(root ${TOLVIN_CHECK_SOURCE_DIR})
set(violations "")

# The rule itself, one line per layer.
foreach(layer IN LISTS TOLVIN_LAYERS)
  tolvin_layer_uses(${layer} uses)
  if(uses)
    list(JOIN uses ", " usesText)
  else()
    set(usesText "nothing else")
  endif()
  message(STATUS "Layering: ${layer} may use ${usesText}")
endforeach()

# The number of the first line of the file that reads exactly text.
function(line_number_of path text out)
  file(READ ${path} content)
  string(FIND "${content}" "${text}" at)
  string(SUBSTRING "${content}" 0 ${at} before)
  string(REGEX MATCHALL "\n" newlines "${before}")
  list(LENGTH newlines count)
  math(EXPR number "${count} + 1")
  set(${out} ${number} PARENT_SCOPE)
endfunction()

# Includes.
set(files "")
foreach(layer IN LISTS TOLVIN_LAYERS)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${root}
       ${root}/${layer}/*.h ${root}/${layer}/*.hpp ${root}/${layer}/*.cpp ${root}/${layer}/*.inl)
  list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)

foreach(file IN LISTS files)
  tolvin_layer_of("${file}" layer)
  file(STRINGS ${root}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*" "\\1" included "${line}")
    string(REGEX REPLACE "/.*" "" top "${included}")
    if(NOT included MATCHES "/" OR NOT top IN_LIST TOLVIN_TREE_FOLDERS)
      continue()
    endif()
    tolvin_layer_of("${included}" usedLayer)
    if(NOT usedLayer STREQUAL "")
      tolvin_layer_may_use(${layer} ${usedLayer} allowed)
      if(allowed)
        continue()
      endif()
    endif()
    line_number_of(${root}/${file} "${line}" lineNumber)
    if(usedLayer STREQUAL "")
      list(APPEND violations "${file}:${lineNumber} (${layer}) includes ${included}, which lies in no layer")
    else()
      list(APPEND violations "${file}:${lineNumber} (${layer}) includes ${included} (${usedLayer})")
    endif()
  endforeach()
endforeach()

# Links.
foreach(link IN LISTS TOLVIN_CHECK_LINKS)
  string(REPLACE "|" ";" parts "${link}")
  list(GET parts 0 target)
  list(GET parts 1 layer)
  list(GET parts 2 linked)
  list(GET parts 3 linkedLayer)
  tolvin_layer_may_use(${layer} ${linkedLayer} allowed)
  if(NOT allowed)
    list(APPEND violations "${target} (${layer}) links ${linked} (${linkedLayer})")
  endif()
endforeach()

# The order of the subsystems.
foreach(subsystem IN LISTS TOLVIN_CHECK_SUBSYSTEMS)
  if(NOT subsystem IN_LIST TOLVIN_LAYERS)
    list(APPEND violations "TOLVIN_SUBSYSTEMS names ${subsystem}, which is no layer")
  endif()
  list(FIND TOLVIN_CHECK_SUBSYSTEMS ${subsystem} position)
  tolvin_layer_uses(${subsystem} uses)
  foreach(used IN LISTS uses)
    list(FIND TOLVIN_CHECK_SUBSYSTEMS ${used} usedPosition)
    if(usedPosition GREATER position)
      list(APPEND violations "TOLVIN_SUBSYSTEMS lists ${subsystem} before ${used}, which it uses")
    endif()
  endforeach()
endforeach()

list(LENGTH files fileCount)
list(LENGTH violations violationCount)
if(violationCount GREATER 0)
  foreach(violation IN LISTS violations)
    message(NOTICE "Layering: ${violation}")
  endforeach()
  message(FATAL_ERROR "Layering: ${violationCount} violations in ${fileCount} files and the link graph")
endif()
message(STATUS "Layering: ${fileCount} files and the link graph keep to the layers")
