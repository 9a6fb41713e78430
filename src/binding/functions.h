// The module's script functions, one file each; the loader registers them.
#ifndef QUENVARO_BINDING_FUNCTIONS_H
#define QUENVARO_BINDING_FUNCTIONS_H

#include <lua.hpp>

namespace quenvaro {

// QuenvaroLine(pixels, width, height, softness, scale, angle, reverse,
//              shape, hue_offset, ends, cyan_shift)
int quenvaro_line(lua_State* L);

// Quenvaro.paint(pixels, options)
int paint(lua_State* L);

// Quenvaro.info(): a new table of the version, the kernel build every call
// uses and the threads a call may use, for bug reports.
int module_info(lua_State* L);

}  // namespace quenvaro

#endif
