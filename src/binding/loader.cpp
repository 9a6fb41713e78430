// The module's loader: require "Quenvaro" opens the library and calls
// luaopen_Quenvaro, its only exported symbol, which registers the table of
// script functions (each in a file of its own, binding/functions.h).
#include <lua.hpp>

#include "binding/functions.h"
#include "binding/info.h"
#include "export.h"
#include "pool/worker_pool.h"

#ifndef QUENVARO_VERSION
#error "QUENVARO_VERSION must be defined (the project's version, from CMake)"
#endif

namespace {

const luaL_Reg quenvaro_functions[] = {
    {"QuenvaroLine", quenvaro::quenvaro_line},
    {"paint", quenvaro::paint},
    {"info", quenvaro::module_info},
    {nullptr, nullptr},
};

}  // namespace

QUENVARO_EXPORT int luaopen_Quenvaro(lua_State* L)
{
    quenvaro::check_kernel_choice(L);
    quenvaro::keep_loaded();
    luaL_register(L, "Quenvaro", quenvaro_functions);
    lua_pushliteral(L, "Quenvaro " QUENVARO_VERSION);
    lua_setfield(L, -2, "_VERSION");
    return 1;
}
