// Quenvaro.paint: named options, read strictly (binding/paint_options.h),
// painting a rectangle of an image of any row stride and byte order.
#include <cstdint>

#include <lua.hpp>

#include "binding/buffer_argument.h"
#include "binding/functions.h"
#include "binding/paint_options.h"

namespace quenvaro {

// Quenvaro.paint(pixels, options)
// Repaints the options' rectangle of the image in place, in its byte order.
// Every argument is checked before anything is written; returns nothing.
int paint(lua_State* L)
{
    if (lua_gettop(L) > OPTIONS_ARG)
        luaL_error(L, "%s: takes the pixels and a table of options (got %d arguments)", kPaint,
                   lua_gettop(L));
    std::uint32_t* const pixels = buffer_argument(L);
    check_buffer_kind(L, kPaint, pixels);
    // A full userdata is measured; a light one is trusted (buffer_argument.h).
    const std::uint64_t bytes =
        lua_type(L, PIXELS_ARG) == LUA_TUSERDATA ? lua_objlen(L, PIXELS_ARG) : UINT64_MAX;
    paint_checked(read_paint_call(L, pixels, bytes));
    return 0;
}

}  // namespace quenvaro
