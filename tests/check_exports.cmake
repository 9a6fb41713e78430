# Fails unless the module exports its loader and the C interface's
# functions (quenvaro.h) and nothing else, or with -DWITH_LOADER=0 (the
# shared library) those functions alone; on Windows also unless it imports
# lua51.dll and system DLLs alone (check_imports.cmake).
# Usage: cmake -DMODULE=path/Quenvaro.so [-DNM=the target's nm] [-DWITH_LOADER=0]
#              [-DWINDOWS=1 -DOBJDUMP=the target's objdump] -P check_exports.cmake
cmake_minimum_required(VERSION 3.22)  # if(IN_LIST)
if(WINDOWS)
  set(BINARY "${MODULE}")
  if(DEFINED WITH_LOADER AND NOT WITH_LOADER)
    set(WITH_LUA 0)  # the shared library: no Lua
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/check_imports.cmake)  # sets out, objdump's words
  # The export table's names follow its "[Ordinal/Name Pointer] Table" line.
  string(FIND "${out}" "[Ordinal/Name Pointer] Table" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${MODULE} has no export table")
  endif()
  string(SUBSTRING "${out}" ${at} -1 table)
  string(FIND "${table}" "\n\n" end)  # the table ends at the first blank line
  string(SUBSTRING "${table}" 0 ${end} table)
  string(REGEX MATCHALL "\n[ \t]+\\[ *[0-9]+\\] [^\n]+" entries "${table}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\n[ \t]+\\[ *[0-9]+\\] ([^ \t\r]+).*" "\\1" name "${entry}")
    list(APPEND names "${name}")
  endforeach()
else()
  if(NOT NM)
    set(NM nm)
  endif()
  execute_process(COMMAND "${NM}" -D --defined-only "${MODULE}"
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${MODULE}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND names "${name}")
  endforeach()
endif()
# Sorted, as nm and the export table list them.
set(expected quenvaro_error_message quenvaro_gradient_init quenvaro_image_init
             quenvaro_option_choice quenvaro_option_name quenvaro_paint quenvaro_pool_link_3
             quenvaro_status_name quenvaro_version)
if(NOT DEFINED WITH_LOADER OR WITH_LOADER)
  list(PREPEND expected luaopen_Quenvaro)
endif()
list(SORT names)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported symbols: ${names}; expected ${expected}")
endif()
message(STATUS "exports: ${names}")
