# Local key material: the four mask tables from which the two local keys are assembled are read
# from MOSS_TALLY_KEY_FILE at configure time and written into generated/local_key_material.h.
# A change of the file reconfigures the build. The values are never printed: error messages name
# the file and the table, never a piece.

set(_moss_key_file "${MOSS_TALLY_KEY_FILE}")
if(NOT IS_ABSOLUTE "${_moss_key_file}")
  get_filename_component(_moss_key_file "${_moss_key_file}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
endif()
if(NOT EXISTS "${_moss_key_file}" OR IS_DIRECTORY "${_moss_key_file}")
  message(FATAL_ERROR "MOSS_TALLY_KEY_FILE: no key file at ${_moss_key_file}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_moss_key_file}")

function(_moss_key_error text)
  message(FATAL_ERROR "MOSS_TALLY_KEY_FILE ${_moss_key_file}: ${text}")
endfunction()

file(READ "${_moss_key_file}" _moss_key_text)
string(REGEX REPLACE "#[^\n]*" "" _moss_key_text "${_moss_key_text}")
# List separators and brackets would split or join lines in CMake's list handling.
if(_moss_key_text MATCHES "[][;\\\\]")
  _moss_key_error("unexpected character outside comments")
endif()
string(REPLACE "\r" "" _moss_key_text "${_moss_key_text}")
string(REPLACE "\n" ";" _moss_key_lines "${_moss_key_text}")

set(_moss_key_tables encrypt_first encrypt_second cmac_first cmac_second)
foreach(_line IN LISTS _moss_key_lines)
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "")
    continue()
  endif()
  if(NOT _line MATCHES "^([A-Za-z_]+)[ \t]*=(.*)$")
    _moss_key_error("every line must read \"name = piece piece piece piece\"")
  endif()
  set(_name "${CMAKE_MATCH_1}")
  set(_value "${CMAKE_MATCH_2}")
  if(NOT _name IN_LIST _moss_key_tables)
    _moss_key_error("unknown table \"${_name}\"")
  endif()
  if(DEFINED _moss_table_${_name})
    _moss_key_error("table ${_name} appears twice")
  endif()
  string(REGEX MATCHALL "[^ \t]+" _pieces "${_value}")
  list(LENGTH _pieces _count)
  if(NOT _count EQUAL 4)
    _moss_key_error("table ${_name} must have 4 pieces")
  endif()
  set(_rows "")
  foreach(_piece IN LISTS _pieces)
    string(LENGTH "${_piece}" _length)
    if(NOT _length EQUAL 16 OR NOT _piece MATCHES "^[0-9A-Fa-f]+$")
      _moss_key_error("table ${_name}: every piece must be 16 hexadecimal digits")
    endif()
    string(TOLOWER "${_piece}" _piece)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " _bytes "${_piece}")
    string(REGEX REPLACE ", $" "" _bytes "${_bytes}")
    string(APPEND _rows "{${_bytes}}, ")
  endforeach()
  string(REGEX REPLACE ", $" "" _rows "${_rows}")
  set(_moss_table_${_name} "${_rows}")
endforeach()
foreach(_name IN LISTS _moss_key_tables)
  if(NOT DEFINED _moss_table_${_name})
    _moss_key_error("table ${_name} is missing")
  endif()
endforeach()

if(_moss_key_file MATCHES "/development\\.keys$")
  message(STATUS "Local key material: the development key file (not for release builds)")
else()
  message(STATUS "Local key material: ${_moss_key_file}")
endif()

string(REPLACE "\\" "\\\\" _moss_key_file_literal "${_moss_key_file}")
string(REPLACE "\"" "\\\"" _moss_key_file_literal "${_moss_key_file_literal}")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/local_key_material.h" @ONLY CONTENT [=[
#pragma once
// Generated at configure time from the local key file; do not edit, never log these values.

namespace local_key_material {

// Four pieces of eight bytes per table, in the order of the key file.
inline constexpr unsigned char kEncryptFirst[4][8] = {@_moss_table_encrypt_first@};
inline constexpr unsigned char kEncryptSecond[4][8] = {@_moss_table_encrypt_second@};
inline constexpr unsigned char kCmacFirst[4][8] = {@_moss_table_cmac_first@};
inline constexpr unsigned char kCmacSecond[4][8] = {@_moss_table_cmac_second@};

// The key file these tables came from.
inline constexpr char kSourceFile[] = "@_moss_key_file_literal@";

}  // namespace local_key_material
]=])
