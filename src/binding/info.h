// The loader's check that keeps a refused QUENVARO_KERNEL from being
// ignored (Quenvaro.info, beside it in info.cpp, is in functions.h).
#ifndef QUENVARO_BINDING_INFO_H
#define QUENVARO_BINDING_INFO_H

#include <lua.hpp>

namespace quenvaro {

// Raises a Lua error, from the loader, when QUENVARO_KERNEL names no build
// this CPU runs; the message names those that do.
void check_kernel_choice(lua_State* L);

}  // namespace quenvaro

#endif
