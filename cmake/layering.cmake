# The layers of the tree and what each may use besides itself: a file of a
# layer includes, and a library of a layer links, only from these. A layer is
# a folder below the top of the tree; a file belongs to the longest layer
# folder that holds it. Used by the configuration (tolvin_add_layering_check)
# and by the check itself (cmake/check_layering.cmake, run with cmake -P).
set(TOLVIN_LAYERS "")

macro(tolvin_define_layer layer)
  string(MAKE_C_IDENTIFIER "${layer}" _tolvin_layer_id)
  set(TOLVIN_LAYER_USES_${_tolvin_layer_id} ${ARGN})
  list(APPEND TOLVIN_LAYERS ${layer})
endmacro()

tolvin_define_layer(foundation)
# Audio files: their data, metadata and the program's own lossless format. It
# knows no node API and no script; what above it reads audio uses it.
tolvin_define_layer(audio_files foundation)
tolvin_define_layer(scripting foundation audio_files)
tolvin_define_layer(gui foundation audio_files scripting)
# DSP code that knows no node API.
tolvin_define_layer(dsp/blocks foundation)
tolvin_define_layer(engine foundation audio_files scripting dsp/blocks)
# The project ties a script, its GUI and its engine together.
tolvin_define_layer(project foundation audio_files scripting gui dsp/blocks engine)
# The network and the privileged helper stand on the foundation alone.
tolvin_define_layer(net foundation)
# The node libraries stand on the engine and never on each other: what two
# families share lives in dsp/blocks or the engine.
set(_tolvin_below_nodes foundation audio_files scripting dsp/blocks engine)
set(_tolvin_node_libraries nodes/events nodes/sampler nodes/dynamics nodes/effects nodes/filters)
foreach(_tolvin_node_library IN LISTS _tolvin_node_libraries)
  tolvin_define_layer(${_tolvin_node_library} ${_tolvin_below_nodes})
endforeach()
tolvin_define_layer(nodes/factory ${_tolvin_below_nodes} ${_tolvin_node_libraries})
tolvin_define_layer(app foundation audio_files scripting gui dsp/blocks engine project net ${_tolvin_node_libraries} nodes/factory)
tolvin_define_layer(helper foundation)
# The test support parts, each over the layer it serves.
tolvin_define_layer(tests/support foundation)
tolvin_define_layer(tests/support/scripting foundation audio_files scripting tests/support)
tolvin_define_layer(tests/support/gui foundation audio_files scripting gui tests/support)
tolvin_define_layer(tests/support/net foundation net tests/support)
tolvin_define_layer(tests/support/engine foundation audio_files scripting dsp/blocks engine tests/support tests/support/scripting)

# The top folders of the tree's own code: an include that starts with one of
# them names a file of the tree (everything else is JUCE, a library or the
# system).
set(TOLVIN_TREE_FOLDERS tools bench fuzz resources)
foreach(_tolvin_layer IN LISTS TOLVIN_LAYERS)
  string(REGEX REPLACE "/.*" "" _tolvin_top "${_tolvin_layer}")
  list(APPEND TOLVIN_TREE_FOLDERS ${_tolvin_top})
endforeach()
list(REMOVE_DUPLICATES TOLVIN_TREE_FOLDERS)

# The layer of a path below the top of the tree, or "" when it lies in none.
function(tolvin_layer_of path out)
  set(found "")
  foreach(layer IN LISTS TOLVIN_LAYERS)
    string(LENGTH "${layer}" length)
    string(LENGTH "${found}" foundLength)
    if(("${path}/" MATCHES "^${layer}/") AND length GREATER foundLength)
      set(found ${layer})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# TRUE when the layer may include from or link the used one.
function(tolvin_layer_may_use layer used out)
  string(MAKE_C_IDENTIFIER "${layer}" id)
  if(used STREQUAL layer OR used IN_LIST TOLVIN_LAYER_USES_${id})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The layers a layer may use.
function(tolvin_layer_uses layer out)
  string(MAKE_C_IDENTIFIER "${layer}" id)
  set(${out} ${TOLVIN_LAYER_USES_${id}} PARENT_SCOPE)
endfunction()

# Every target defined in the directory and the directories below it.
function(_tolvin_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _tolvin_targets_below(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The layer of the folder a target is defined in, or "".
function(_tolvin_layer_of_target target out)
  set(layer "")
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${dir})
    tolvin_layer_of("${path}" layer)
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Call at the end of the top CMakeLists.txt, once every target is defined:
# records which layer's target links which (direct links only) and the list
# of subsystems, and adds the CTest test "tolvin_layering" and the target
# "check-layering" that check them and every include of the layers' files.
function(tolvin_add_layering_check subsystems)
  _tolvin_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(links "")
  foreach(target IN LISTS targets)
    _tolvin_layer_of_target(${target} layer)
    if(layer STREQUAL "")
      continue()
    endif()
    get_target_property(linked ${target} LINK_LIBRARIES)
    get_target_property(interfaceLinked ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS linked interfaceLinked)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(NOT TARGET "${item}")
        continue()
      endif()
      _tolvin_layer_of_target(${item} linkedLayer)
      if(NOT linkedLayer STREQUAL "")
        list(APPEND links "${target}|${layer}|${item}|${linkedLayer}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES links)

  set(input ${PROJECT_BINARY_DIR}/layering/input.cmake)
  file(WRITE ${input}
    "set(TOLVIN_CHECK_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\n"
    "set(TOLVIN_CHECK_SUBSYSTEMS \"${subsystems}\")\n"
    "set(TOLVIN_CHECK_LINKS \"${links}\")\n")
  set(check ${CMAKE_COMMAND} -DTOLVIN_LAYERING_INPUT=${input} -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake)
  add_test(NAME tolvin_layering COMMAND ${check})
  # cmake --build build --target check-layering: prints the rule and checks the tree.
  add_custom_target(check-layering COMMAND ${check} VERBATIM)
endfunction()
