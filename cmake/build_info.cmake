# Build constants shared by the start banner and the crash handler: the commit
# id (eight hex digits) and the time stamp of the configure run.
find_package(Git QUIET)
set(TOLVIN_BUILD_COMMIT "00000000")
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --short=8 HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE _commit
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE _commit_result)
  if(_commit_result EQUAL 0 AND _commit MATCHES "^[0-9a-f]+$")
    set(TOLVIN_BUILD_COMMIT "${_commit}")
  endif()
endif()
string(TIMESTAMP TOLVIN_BUILD_TIMESTAMP "%Y%m%dT%H%M%S")

configure_file(${PROJECT_SOURCE_DIR}/foundation/build_info.h.in
               ${PROJECT_BINARY_DIR}/generated/foundation/build_info.h @ONLY)
