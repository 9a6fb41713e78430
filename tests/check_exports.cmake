# Fails unless the module's dynamic symbol table defines its loader and
# nothing else.  Usage: cmake -DMODULE=path/Quenvaro.so -P check_exports.cmake
execute_process(COMMAND nm -D --defined-only "${MODULE}"
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
if(NOT names STREQUAL "luaopen_Quenvaro")
  message(FATAL_ERROR "exported symbols: ${names}; expected luaopen_Quenvaro alone")
endif()
message(STATUS "exports: ${names}")
