#include "binding/info.h"

#include "binding/functions.h"
#include "fill/kernel_builds.h"
#include "pool/worker_pool.h"

namespace quenvaro {

int module_info(lua_State* L)
{
    lua_createtable(L, 0, 3);
    lua_pushliteral(L, QUENVARO_VERSION);
    lua_setfield(L, -2, "version");
    lua_pushstring(L, chosen_kernel_build().name);
    lua_setfield(L, -2, "kernel");
    lua_pushinteger(L, pool_thread_limit());
    lua_setfield(L, -2, "threads");
    return 1;
}

void check_kernel_choice(lua_State* L)
{
    // The choice is a static: nothing with a destructor is alive here.
    const KernelChoice& c = kernel_choice();
    if (c.build == nullptr)
        luaL_error(L, "Quenvaro: %s", c.refusal);
}

}  // namespace quenvaro
