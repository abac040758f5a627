# tolvin_add_embedded_resources(target FOLDERS folder... [LISTED name...])
#
# Compiles the files below the folders into the target as its table of
# embedded resources (foundation/embedded_resources.h), each stored as a meta
# file and found by the hash of its name: its path below its folder, with
# forward slashes. LISTED names the resources that iterators list, in order;
# each must exist. A program that looks up embedded resources needs exactly
# one such call; without it the link fails for want of tolvin::embedded::table.
function(tolvin_add_embedded_resources target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LISTED" ${ARGN})
  if(NOT ARG_FOLDERS OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tolvin_add_embedded_resources(${target} FOLDERS folder... [LISTED name...])")
  endif()

  get_target_property(already ${target} TOLVIN_EMBEDDED_RESOURCES)
  if(already)
    message(FATAL_ERROR "${target} already has embedded resources: give all folders in one call")
  endif()

  set(folders)
  set(inputs)
  foreach(folder IN LISTS ARG_FOLDERS)
    get_filename_component(folder ${folder} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${folder}/*)
    list(APPEND folders ${folder})
    list(APPEND inputs ${files})
  endforeach()

  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded_resources.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND tolvin-embed ${output} ${folders} --listed ${ARG_LISTED}
    DEPENDS tolvin-embed ${inputs}
    COMMENT "Embedding resources into ${target}"
    VERBATIM)

  target_sources(${target} PRIVATE ${output})
  set_target_properties(${target} PROPERTIES TOLVIN_EMBEDDED_RESOURCES ON)
endfunction()
