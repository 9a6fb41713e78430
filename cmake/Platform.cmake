# What differs between the platforms the module is built for, in one file:
# how a Lua C module is linked, and the flags every binary of a platform
# takes.  A new platform is a branch here (and, for a cross build, a
# toolchain file beside this one).
#
#   ELF (Linux, the BSDs): a shared object that resolves the Lua API from
#     the host at load time (no Lua library, no -z defs), a version script
#     that exports the loader alone, and -z nodelete so that closing a
#     state never unmaps the code its parked workers run.
#   Windows (MinGW-w64): a DLL that imports the Lua API from lua51.dll
#     through its import library (the name of both PUC Lua's and LuaJIT's
#     DLL), exports what QUENVARO_EXPORT marks and nothing else, and links
#     the C++ runtime and winpthreads statically, so that it imports system
#     DLLs alone.  Its pool pins it before the first worker starts
#     (stay_loaded, src/pool/pool_platform_windows.cpp):
#     FreeLibrary from lua_close leaves it mapped.
#   macOS (untested): a bundle (MODULE) whose Lua symbols are looked up in
#     the host when loaded (-undefined dynamic_lookup), exports limited by
#     visibility; ld64 has no -z nodelete, so the module pins itself with
#     dlopen(RTLD_NODELETE) when first opened.

if(WIN32)
  # Every binary: the runtime inside it, nothing to ship beside it.  The
  # import libraries of system DLLs are still found (they are .a files).
  add_link_options(-static)
  # <windows.h> without the min and max macros that break std::min and
  # std::max, and without the rarely used parts of the API.
  add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN)
endif()

# quenvaro_lua_module(TARGET [EXPORTS VERSION-SCRIPT]): TARGET, a MODULE
# library, becomes a Lua C module named after it, loadable by require from
# PUC Lua 5.1 and LuaJIT.  VERSION-SCRIPT (ELF) lists its exports; without
# one, hidden visibility alone limits them.
function(quenvaro_lua_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXPORTS" "")
  target_include_directories(${target} PRIVATE ${LUA_INCLUDE_DIR})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    # The DLL's import table names lua51.dll: LUA_LIBRARY is its import
    # library (liblua51.dll.a or lua51.lib).
    find_package(Lua51 REQUIRED)
    target_link_libraries(${target} PRIVATE ${LUA_LIBRARIES})
    set_target_properties(${target} PROPERTIES SUFFIX ".dll")
  elseif(APPLE)
    # A MODULE is a bundle (MH_BUNDLE); Lua's cpath pattern is ?.so there too.
    set_target_properties(${target} PROPERTIES SUFFIX ".so")
    target_link_options(${target} PRIVATE -undefined dynamic_lookup)
  else()
    if(arg_EXPORTS)
      target_link_options(${target} PRIVATE -Wl,--version-script=${arg_EXPORTS})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${arg_EXPORTS})
    endif()
    target_link_options(${target} PRIVATE -Wl,-z,nodelete)
  endif()
endfunction()
