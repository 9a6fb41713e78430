# Fails unless each folder of src/ includes only what lies below it: the
# maths (render) and the pool nothing but themselves, the fill the maths and
# the pool, the C interface the fill, the Lua module any of them; nothing
# below a face (capi, binding) includes a face.  Read from each file's
# #include "..." lines (and <quenvaro.h>, the C interface's header).
# Usage: cmake -DSOURCE=src -P check_layers.cmake
cmake_minimum_required(VERSION 3.22)  # if(IN_LIST)
get_filename_component(SOURCE "${SOURCE}" ABSOLUTE)

# Each folder, and the folders (or top-level headers) it may include from.
set(may_include_render render)
set(may_include_pool pool export.h)
set(may_include_fill fill render pool)
set(may_include_capi capi fill render pool export.h)
set(may_include_binding binding capi fill render pool export.h)

set(faults "")
foreach(folder render pool fill capi binding)
  file(GLOB sources RELATIVE ${SOURCE} ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp ${SOURCE}/${folder}/*.in)
  if(NOT sources)
    list(APPEND faults "${folder}: no sources found")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(included ${CMAKE_MATCH_1})
      elseif(line MATCHES "#[ \t]*include[ \t]*<quenvaro\\.h>")
        set(included capi/quenvaro.h)
      else()
        continue()
      endif()
      string(REGEX REPLACE "/.*" "" from "${included}")
      if(NOT from IN_LIST may_include_${folder})
        list(APPEND faults "${source} includes ${included}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "includes across the layers:\n  ${text}")
endif()
