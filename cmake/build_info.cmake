# Build constants: the product's version, and, shared by the start banner and
# the crash handler, the commit id (eight hex digits) and the commit's time
# (UTC). Both come from the commit, not the clock, so that configuring again
# changes nothing and rebuilds nothing; outside git they are 00000000 and the
# epoch (19700101T000000). A set SOURCE_DATE_EPOCH wins over the commit's
# time, as for reproducible builds.
find_package(Git QUIET)
set(TOLVIN_BUILD_COMMIT "00000000")
set(_tolvin_commit_time 0)

function(_tolvin_git output)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} ${ARGN}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE _output
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE _result)
  if(_result EQUAL 0)
    set(${output} "${_output}" PARENT_SCOPE)
  else()
    set(${output} "" PARENT_SCOPE)
  endif()
endfunction()

if(GIT_FOUND)
  _tolvin_git(_commit rev-parse --short=8 HEAD)
  _tolvin_git(_time log -1 --format=%ct)
  if(_commit MATCHES "^[0-9a-f]+$" AND _time MATCHES "^[0-9]+$")
    set(TOLVIN_BUILD_COMMIT "${_commit}")
    set(_tolvin_commit_time "${_time}")

    # A commit, a checkout or a reset moves HEAD or the branch it names (a
    # worktree keeps its HEAD apart from the shared refs; git-path knows where):
    # configure again then, so the id never goes stale. A packed ref has no file
    # of its own, so its folder (where the next commit writes it) and packed-refs stand in.
    _tolvin_git(_head_file rev-parse --git-path HEAD)
    set(_watched "${_head_file}")
    _tolvin_git(_branch symbolic-ref -q HEAD)
    if(_branch)
      _tolvin_git(_ref_file rev-parse --git-path "${_branch}")
      get_filename_component(_ref_file "${_ref_file}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      if(EXISTS "${_ref_file}")
        list(APPEND _watched "${_ref_file}")
      else()
        _tolvin_git(_packed_refs rev-parse --git-path packed-refs)
        get_filename_component(_ref_folder "${_ref_file}" DIRECTORY)
        list(APPEND _watched "${_packed_refs}" "${_ref_folder}")
      endif()
    endif()
    foreach(_file IN LISTS _watched)
      get_filename_component(_file "${_file}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      if(EXISTS "${_file}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
      endif()
    endforeach()
  endif()
endif()

# string(TIMESTAMP) tells the time of SOURCE_DATE_EPOCH when that is set.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP TOLVIN_BUILD_TIMESTAMP "%Y%m%dT%H%M%S" UTC)
else()
  set(ENV{SOURCE_DATE_EPOCH} "${_tolvin_commit_time}")
  string(TIMESTAMP TOLVIN_BUILD_TIMESTAMP "%Y%m%dT%H%M%S" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

# The product's version, from project(); the fourth part is 0 unless given.
set(TOLVIN_FULL_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
if(PROJECT_VERSION_TWEAK STREQUAL "")
  string(APPEND TOLVIN_FULL_VERSION ".0")
else()
  string(APPEND TOLVIN_FULL_VERSION ".${PROJECT_VERSION_TWEAK}")
endif()

# configure_file leaves the header (and so everything that includes it) alone when its text is unchanged.
configure_file(${PROJECT_SOURCE_DIR}/foundation/build_info.h.in
               ${PROJECT_BINARY_DIR}/generated/foundation/build_info.h @ONLY)
