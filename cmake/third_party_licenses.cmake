# The open-source components in the programs, each as "package=display name":
# the Debian package whose copyright file holds the component's notice, and the
# name the licence window shows, in the window's order. A component enters this
# list when the build compiles it in or links it, and leaves when it no longer
# does (ldd of a program shows the shared libraries); the runtime libraries of
# the compiler and the C library are the system's, not listed.
set(TOLVIN_THIRD_PARTY_PACKAGES
  # Compiled from its module sources into tolvin_juce; Debian's JUCE carries
  # none of the codecs upstream bundles, it uses the system's libraries below.
  "juce-modules-source=JUCE"
  "liblua5.4-dev=Lua"
  "libspdlog-dev=spdlog"
  "libfmt-dev={fmt}"
  "nlohmann-json3-dev=JSON for Modern C++"
  # libcrypto, for the foundation's hashes and signatures.
  "libssl-dev=OpenSSL"
  # JUCE's fonts, and what FreeType itself links.
  "libfreetype-dev=FreeType"
  "libbrotli-dev=Brotli"
  # JUCE's compression and its PNG and JPEG images.
  "zlib1g-dev=zlib"
  "libpng-dev=libpng"
  "libjpeg-dev=libjpeg-turbo"
  # JUCE's audio formats decode FLAC and Ogg Vorbis through them.
  "libflac-dev=FLAC"
  "libogg-dev=Ogg"
  "libvorbis-dev=Vorbis"
  # JUCE's audio devices play through the ALSA library.
  "libasound2-dev=ALSA"
  # Embedded in the programs as the product's fonts.
  "fonts-open-sans=Open Sans"
  # The network layer's HTTP(S) transfers.
  "libcurl4-openssl-dev=libcurl"
  # The refresh token in the desktop's Secret Service.
  "libsecret-1-dev=libsecret"
  # Desktop notifications, and the GLib main context that libsecret and
  # libnotify run on, which the notification presenter pumps itself.
  "libnotify-dev=libnotify"
  "libglib2.0-dev=GLib")

# tolvin_add_licence_table(target OUTPUT file.cpp NAMESPACE ns FUNCTION name
#                          PACKAGES "package=name"... [DOC_ROOT folder])
#
# Compiles into the target a function ns::name() that returns the packages'
# licence table (scripting/third_party_licenses.h), generated from
# DOC_ROOT/<package>/copyright (DOC_ROOT defaults to /usr/share/doc) and made
# again when the list or one of the files changes. A missing file is an error
# here, at configure time.
function(tolvin_add_licence_table target)
  cmake_parse_arguments(ARG "" "OUTPUT;NAMESPACE;FUNCTION;DOC_ROOT" "PACKAGES" ${ARGN})
  if(NOT ARG_OUTPUT OR NOT ARG_NAMESPACE OR NOT ARG_FUNCTION OR NOT ARG_PACKAGES OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR
      "tolvin_add_licence_table(${target} OUTPUT file NAMESPACE ns FUNCTION name PACKAGES entry... [DOC_ROOT dir])")
  endif()
  if(NOT ARG_DOC_ROOT)
    set(ARG_DOC_ROOT /usr/share/doc)
  endif()

  set(copyrights)
  foreach(entry IN LISTS ARG_PACKAGES)
    if(NOT entry MATCHES "^([^=]+)=(.+)$")
      message(FATAL_ERROR "Licence table: '${entry}' is not \"package=display name\"")
    endif()
    set(copyright ${ARG_DOC_ROOT}/${CMAKE_MATCH_1}/copyright)
    if(NOT EXISTS ${copyright})
      message(FATAL_ERROR "Licence table: package ${CMAKE_MATCH_1} has no copyright file ${copyright}; "
                          "install the package (scripts/install-deps.sh)")
    endif()
    list(APPEND copyrights ${copyright})
  endforeach()

  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_licence_table.cmake)
  # One argument on the command line: the entries joined by "|".
  string(REPLACE ";" "|" entries "${ARG_PACKAGES}")
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${ARG_OUTPUT} -DENTRIES=${entries} -DDOC_ROOT=${ARG_DOC_ROOT}
            -DNAMESPACE=${ARG_NAMESPACE} -DFUNCTION=${ARG_FUNCTION} -P ${script}
    DEPENDS ${script} ${copyrights}
    COMMENT "Writing the licence table ${ARG_OUTPUT}"
    VERBATIM)
  target_sources(${target} PRIVATE ${ARG_OUTPUT})
endfunction()
