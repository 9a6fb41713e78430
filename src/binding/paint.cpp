// Quenvaro.paint: named options, read strictly (binding/paint_options.h),
// painting a rectangle of an image of any row stride and byte order.
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include <lua.hpp>

#include "binding/buffer_argument.h"
#include "binding/functions.h"
#include "binding/paint_options.h"
#include "fill/fill.h"
#include "fill/paint.h"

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
    const PaintCall c = read_paint_call(L, pixels);
    // The whole image, every row at the full stride.  Both are below 2^31,
    // so the bytes fit in 64 bits.
    char what[128];
    std::snprintf(what, sizeof what, "%" PRId64 "x%" PRId64 " pixels at a stride of %" PRId64 " words",
                  c.width, c.height, c.options.image.stride);
    check_buffer_size(L, kPaint,
                      static_cast<std::uint64_t>(c.options.image.stride)
                          * static_cast<std::uint64_t>(c.height),
                      what);
    fill_gradient(paint_params(c.options), rectangle_buffer(c.options.image));
    return 0;
}

}  // namespace quenvaro
