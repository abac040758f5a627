# cmake -DOUTPUT=file.cpp -DENTRIES="package=name|..." -DDOC_ROOT=folder
#       -DNAMESPACE=ns -DFUNCTION=name -P write_licence_table.cmake
#
# Writes the C++ source of ns::name(), the licence table of the packages in
# the order given: each entry's display name, its web address (the package's
# Homepage, else the Source field of its copyright file) and its notice, the
# whole of DOC_ROOT/<package>/copyright. Texts become escaped string literals,
# a line of the text a literal, so no byte of a notice can end one early. The
# files are read as text: a carriage return ending a line is dropped.
foreach(variable IN ITEMS OUTPUT ENTRIES DOC_ROOT NAMESPACE FUNCTION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "write_licence_table: -D${variable}=... is missing")
  endif()
endforeach()

# The text as the body of C++ string literals, one line a literal, each
# starting on a new line of the source after the indent.
function(quote_for_cxx text indent out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  # No two question marks in a row can form a trigraph, whatever the compiler's mode.
  string(REPLACE "?" "\\?" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  # The other control characters as three-digit octal escapes, which never
  # take a following digit in.
  foreach(code RANGE 1 31)
    if(code EQUAL 9 OR code EQUAL 10 OR code EQUAL 13)
      continue()
    endif()
    string(ASCII ${code} character)
    math(EXPR high "${code} / 64")
    math(EXPR middle "(${code} / 8) % 8")
    math(EXPR low "${code} % 8")
    string(REPLACE "${character}" "\\${high}${middle}${low}" text "${text}")
  endforeach()
  string(REPLACE "\n" "\\n\"\n${indent}\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The package's Homepage, else the Source field of the copyright file's header,
# else, in a copyright file of Debian's older free form, the address its source
# "was downloaded from".
function(web_address package copyright out)
  execute_process(COMMAND dpkg-query -W "-f=\${Homepage}" ${package}
                  OUTPUT_VARIABLE homepage RESULT_VARIABLE status ERROR_QUIET)
  string(STRIP "${homepage}" homepage)
  if(status EQUAL 0 AND NOT homepage STREQUAL "")
    set(${out} "${homepage}" PARENT_SCOPE)
    return()
  endif()
  # The header is the first paragraph; a length of -1 takes the whole text.
  string(FIND "\n${copyright}" "\n\n" headerEnd)
  string(SUBSTRING "\n${copyright}" 0 ${headerEnd} header)
  if(header MATCHES "\nSource:[ \t]*([^\n]+)")
    string(STRIP "${CMAKE_MATCH_1}" source)
    set(${out} "${source}" PARENT_SCOPE)
  elseif(copyright MATCHES "downloaded from[ \t\n]+(https?://[^ \t\n]+)")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "write_licence_table: package ${package} has no Homepage and its copyright file "
                        "neither a Source nor the address it was downloaded from")
  endif()
endfunction()

set(indent "          ")
set(rows "")
string(REPLACE "|" ";" entries "${ENTRIES}")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^([^=]+)=(.+)$")
    message(FATAL_ERROR "write_licence_table: '${entry}' is not \"package=display name\"")
  endif()
  set(package "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(file ${DOC_ROOT}/${package}/copyright)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "write_licence_table: package ${package} has no copyright file ${file}")
  endif()
  file(READ ${file} notice)
  web_address(${package} "${notice}" address)

  quote_for_cxx("${name}" "${indent}" quotedName)
  quote_for_cxx("${address}" "${indent}" quotedAddress)
  quote_for_cxx("${notice}" "${indent}" quotedNotice)
  string(APPEND rows "        // ${package}\n"
                     "        { ${quotedName},\n${indent}${quotedAddress},\n${indent}${quotedNotice} },\n")
endforeach()

file(WRITE ${OUTPUT}.new
  "// Written by the build (cmake/write_licence_table.cmake) from the packages'\n"
  "// copyright files; edit the package list, not this file.\n"
  "#include \"scripting/third_party_licenses.h\"\n"
  "\n"
  "namespace ${NAMESPACE}\n"
  "{\n"
  "std::span<const ThirdPartyLicense> ${FUNCTION}()\n"
  "{\n"
  "    static constexpr ThirdPartyLicense table[] {\n"
  "${rows}"
  "    };\n"
  "    return table;\n"
  "}\n"
  "} // namespace ${NAMESPACE}\n")
file(RENAME ${OUTPUT}.new ${OUTPUT})
