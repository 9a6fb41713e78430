# Fails unless a Windows binary imports lua51.dll and system DLLs alone: no
# C++ runtime, libgcc, winpthreads, libpng or zlib DLL to ship beside it.
# With -DWITH_LUA=0 (the C interface's DLL), system DLLs alone.
# Leaves objdump -p's words in out for a script that includes this one.
# Usage: cmake -DBINARY=path/x.dll|x.exe -DOBJDUMP=the target's objdump
#              [-DWITH_LUA=0] -P check_imports.cmake
cmake_minimum_required(VERSION 3.22)  # if(IN_LIST)
execute_process(COMMAND "${OBJDUMP}" -p "${BINARY}" OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${BINARY}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" dll_lines "${out}")
set(imports "")
foreach(line IN LISTS dll_lines)
  string(REGEX REPLACE "^DLL Name: ([^ \t\r]+).*" "\\1" dll "${line}")
  string(TOLOWER "${dll}" dll)
  list(APPEND imports "${dll}")
endforeach()
if(DEFINED WITH_LUA AND NOT WITH_LUA)
  if("lua51.dll" IN_LIST imports)
    message(FATAL_ERROR "imports: ${imports}; lua51.dll is not expected")
  endif()
elseif(NOT "lua51.dll" IN_LIST imports)
  message(FATAL_ERROR "imports: ${imports}; lua51.dll is missing")
endif()
foreach(dll IN LISTS imports)
  if(NOT dll MATCHES "^(lua51|kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\\.dll$")
    message(FATAL_ERROR "imports: ${imports}; ${dll} is neither lua51.dll nor a system DLL")
  endif()
endforeach()
message(STATUS "imports of ${BINARY}: ${imports}")
