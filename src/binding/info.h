// What a bug report needs to know of the module, and the check at load
// that keeps a refused QUENVARO_KERNEL from being ignored.
#ifndef QUENVARO_BINDING_INFO_H
#define QUENVARO_BINDING_INFO_H

#include <lua.hpp>

namespace quenvaro {

// Quenvaro.info(): a new table of the version, the kernel build every call
// uses and the threads a call may use.
int module_info(lua_State* L);

// Raises a Lua error, from the loader, when QUENVARO_KERNEL names no build
// this CPU runs; the message names those that do.
void check_kernel_choice(lua_State* L);

}  // namespace quenvaro

#endif
