# cmake -DCHECK_SCRIPT=<check_layering.cmake> -DWORK_DIR=<folder> -P check_layering_test.cmake
#
# Builds a small tree with one file per include, runs the layering check over
# it, and expects exactly the broken rules reported, each with its file and
# line, and a failing exit; then runs it over the files that keep to the
# rules and expects it to pass.

cmake_minimum_required(VERSION 3.22)

# file | what it includes | 1 when that breaks the rules
set(includes
  "foundation/a.h|scripting/x.h|1"
  "foundation/b.h|dsp/blocks/x.h|1"
  "foundation/c.h|tests/support/x.h|1"
  "foundation/d.cpp|foundation/x.h|0"
  "foundation/e.h|<juce_core/juce_core.h>|0"
  "foundation/sub/f.h|<foundation/x.h>|0"
  "foundation/g.cpp|audio_files/x.h|1"
  "audio_files/a.h|scripting/x.h|1"
  "audio_files/b.h|dsp/blocks/x.h|1"
  "audio_files/c.cpp|foundation/x.h|0"
  "scripting/a.h|gui/x.h|1"
  "scripting/b.h|dsp/blocks/x.h|1"
  "scripting/c.h|foundation/x.h|0"
  "scripting/d.cpp|audio_files/x.h|0"
  "gui/a.h|engine/x.h|1"
  "gui/b.h|net/x.h|1"
  "gui/c.h|scripting/x.h|0"
  "dsp/blocks/a.h|scripting/x.h|1"
  "dsp/blocks/b.h|engine/x.h|1"
  "dsp/blocks/c.h|foundation/x.h|0"
  "dsp/blocks/d.h|<juce_dsp/juce_dsp.h>|0"
  "engine/a.cpp|nodes/events/x.h|1"
  "engine/b.h|dsp/filters/x.h|1"
  "engine/c.h|nodes/factory/x.h|1"
  "engine/d.h|dsp/unknown/x.h|1"
  "engine/e.h|dsp/blocks/x.h|0"
  "engine/f.h|gui/x.h|1"
  "engine/g.h|project/x.h|1"
  "engine/h.h|scripting/x.h|0"
  "project/a.h|gui/x.h|0"
  "project/b.cpp|engine/x.h|0"
  "project/c.h|app/x.h|1"
  "project/d.h|nodes/factory/x.h|1"
  "net/a.h|scripting/x.h|1"
  "net/b.cpp|foundation/x.h|0"
  "net/c.h|audio_files/x.h|1"
  "dsp/blocks/e.h|audio_files/x.h|1"
  "helper/a.cpp|app/x.h|1"
  "helper/b.h|net/x.h|1"
  "helper/c.h|foundation/x.h|0"
  "nodes/events/a.h|nodes/factory/x.h|1"
  "nodes/events/b.h|engine/x.h|0"
  "nodes/events/c.h|gui/x.h|1"
  "nodes/sampler/a.h|nodes/events/x.h|1"
  "nodes/filters/a.h|helper/x.h|1"
  "nodes/filters/b.h|nodes/dynamics/x.h|1"
  "nodes/filters/c.h|nodes/events/x.h|1"
  "nodes/effects/a.h|app/x.h|1"
  "nodes/dynamics/a.h|dsp/blocks/x.h|0"
  "nodes/sampler/b.cpp|audio_files/x.h|0"
  "nodes/factory/a.cpp|nodes/filters/x.h|0"
  "app/a.h|project/x.h|0"
  "app/b.cpp|helper/x.h|1"
  "tests/support/a.h|tests/support/scripting/x.h|1"
  "tests/support/b.h|scripting/x.h|1"
  "tests/support/c.h|foundation/x.h|0"
  "tests/support/scripting/a.h|engine/x.h|1"
  "tests/support/scripting/b.h|tests/support/x.h|0"
  "tests/support/engine/a.h|nodes/factory/x.h|1"
  "tests/support/engine/b.h|tests/support/scripting/x.h|0")

# target|layer|linked target|linked layer|1 when that breaks the rules
set(links
  "tolvin_engine|engine|tolvin_events|nodes/events|1"
  "tolvin_engine|engine|tolvin_gui|gui|1"
  "tolvin_scripting|scripting|tolvin_gui|gui|1"
  "tolvin_net|net|tolvin_scripting|scripting|1"
  "tolvin_foundation|foundation|tolvin_audio_files|audio_files|1"
  "tolvin_audio_files|audio_files|tolvin_scripting|scripting|1"
  "tolvin_scripting|scripting|tolvin_audio_files|audio_files|0"
  "tolvin_helper|helper|tolvin_app|app|1"
  "tolvin_test_support|tests/support|tolvin_scripting|scripting|1"
  "tolvin_filters|nodes/filters|tolvin_events|nodes/events|1"
  "tolvin_sampler|nodes/sampler|tolvin_dynamics|nodes/dynamics|1"
  "tolvin_events|nodes/events|tolvin_engine|engine|0"
  "tolvin_project|project|tolvin_gui|gui|0"
  "tolvin_app|app|tolvin_project|project|0"
  "tolvin_node_factory|nodes/factory|tolvin_events|nodes/events|0")

# Runs the check over the cases whose flag is among the wanted ones, with the
# subsystem list given; sets result and output in the caller.
function(run_check name wanted subsystems)
  set(root ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${root})
  foreach(case IN LISTS includes)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 file)
    list(GET parts 1 included)
    list(GET parts 2 breaks)
    if(breaks IN_LIST wanted)
      if(NOT included MATCHES "^<")
        set(included "\"${included}\"")
      endif()
      file(WRITE ${root}/${file} "#pragma once\n\n#include ${included}\n")
    endif()
  endforeach()

  set(checkedLinks "")
  foreach(link IN LISTS links)
    string(REGEX MATCH "[01]$" breaks "${link}")
    if(breaks IN_LIST wanted)
      string(REGEX REPLACE "\\|[01]$" "" link "${link}")
      list(APPEND checkedLinks "${link}")
    endif()
  endforeach()

  file(WRITE ${root}.cmake
    "set(TOLVIN_CHECK_SOURCE_DIR \"${root}\")\n"
    "set(TOLVIN_CHECK_SUBSYSTEMS \"${subsystems}\")\n"
    "set(TOLVIN_CHECK_LINKS \"${checkedLinks}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DTOLVIN_LAYERING_INPUT=${root}.cmake -P ${CHECK_SCRIPT}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(result ${code} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures "")

# Adds a failure unless the output holds the text exactly when the case breaks the rules.
function(expect_report case text breaks)
  string(FIND "${output}" "${text}" at)
  if(breaks AND at EQUAL -1)
    list(APPEND failures "not reported: ${case}")
  elseif(NOT breaks AND NOT at EQUAL -1)
    list(APPEND failures "reported though allowed: ${case}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Every case together; engine listed before dsp/blocks, which it uses.
run_check(broken "0;1" "foundation;audio_files;scripting;gui;engine;dsp/blocks;nodes/events")
if(result EQUAL 0)
  list(APPEND failures "the check passed a tree that breaks the rules")
endif()
foreach(case IN LISTS includes)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 2 breaks)
  # The planted include stands on the file's third line.
  expect_report("${case}" "Layering: ${file}:3 " ${breaks})
endforeach()
foreach(link IN LISTS links)
  string(REPLACE "|" ";" parts "${link}")
  list(GET parts 0 target)
  list(GET parts 1 layer)
  list(GET parts 2 linked)
  list(GET parts 3 linkedLayer)
  list(GET parts 4 breaks)
  expect_report("${link}" "Layering: ${target} (${layer}) links ${linked} (${linkedLayer})" ${breaks})
endforeach()
expect_report("the subsystem order" "Layering: TOLVIN_SUBSYSTEMS lists engine before dsp/blocks, which it uses" 1)
set(brokenOutput "${output}")

# Only the allowed cases, in dependency order.
run_check(clean "0" "foundation;audio_files;scripting;gui;dsp/blocks;engine;nodes/events")
if(NOT result EQUAL 0)
  list(APPEND failures "the check failed a tree that keeps to the rules:\n${output}")
endif()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}\n--- output of the check over the broken tree ---\n${brokenOutput}")
endif()
