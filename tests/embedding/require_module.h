// Requiring the module as a host does, from the folder it was built in.
#ifndef QUENVARO_TESTS_REQUIRE_MODULE_H
#define QUENVARO_TESTS_REQUIRE_MODULE_H

#include <string>

#include <lua.hpp>

// A new state with the standard libraries whose package.cpath is dir's
// module alone, and require "Quenvaro" called in it: true with the module
// at the top of the stack, false with require's message there.
inline bool require_module(lua_State*& L, const std::string& dir)
{
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_pushstring(L, (dir + "/?" QUENVARO_MODULE_SUFFIX).c_str());
    lua_setfield(L, -2, "cpath");
    lua_pop(L, 1);
    lua_getglobal(L, "require");
    lua_pushstring(L, "Quenvaro");
    return lua_pcall(L, 1, 1, 0) == 0;
}

#endif
