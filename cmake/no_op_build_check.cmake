# A check that a build with nothing changed does nothing, even after configuring
# again as scripts/build.sh always does: builds TARGET, waits a second (so that
# anything stamped with the clock would differ), configures and builds TARGET
# once more, and fails unless Ninja then finds no work to do.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DTARGET=... -P no_op_build_check.cmake
function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "'${ARGN}' failed (${result}):\n${output}")
  endif()
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

run_step(${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${TARGET})
run_step(${CMAKE_COMMAND} -E sleep 1)
run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR})
run_step(${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${TARGET})

if(NOT step_output MATCHES "ninja: no work to do")
  message(FATAL_ERROR "Configuring again made the build do work:\n${step_output}")
endif()
