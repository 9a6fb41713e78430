// QuenvaroLine: eleven positional arguments, decoded leniently (a value
// that is not a number, or a numeric string, reads as 0), painting a packed
// 0xAARRGGBB image.  Only the buffer is checked (binding/buffer_argument.h).
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include <lua.hpp>

#include "binding/buffer_argument.h"
#include "binding/functions.h"
#include "fill/fill.h"
#include "fill/pixel_buffer.h"
#include "render/call_arguments.h"
#include "render/gradient_params.h"

namespace quenvaro {

namespace {

// Stack slots of the arguments after the pixels.
enum {
    WIDTH_ARG = PIXELS_ARG + 1,
    HEIGHT_ARG,
    SOFTNESS_ARG,
    SCALE_ARG,
    ANGLE_ARG,
    REVERSE_ARG,
    SHAPE_ARG,
    OFFSET_ARG,
    ENDS_ARG,
    CYAN_ARG
};

// Raises a Lua error unless the buffer can take cols x rows words.  Called
// only when both are at least 1.
void check_buffer(lua_State* L, const std::uint32_t* pixels, std::int32_t cols, std::int32_t rows)
{
    check_buffer_kind(L, "QuenvaroLine", pixels);
    char what[64];
    std::snprintf(what, sizeof what, "%" PRId32 "x%" PRId32 " pixels", cols, rows);
    // 64-bit sizes: cols * rows * 4 < 2^64 for any 32-bit cols and rows.
    check_buffer_size(L, "QuenvaroLine",
                      static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows), what);
}

// The record of one call, its numeric arguments read in order.
GradientParams decode_arguments(lua_State* L)
{
    const CallArguments a{
        lua_tonumber(L, WIDTH_ARG),   lua_tonumber(L, HEIGHT_ARG),  lua_tonumber(L, SOFTNESS_ARG),
        lua_tonumber(L, SCALE_ARG),   lua_tonumber(L, ANGLE_ARG),   lua_tonumber(L, REVERSE_ARG),
        lua_tonumber(L, SHAPE_ARG),   lua_tonumber(L, OFFSET_ARG),  lua_tonumber(L, ENDS_ARG),
        lua_tonumber(L, CYAN_ARG),
    };
    return make_gradient_params(a);
}

}  // namespace

// QuenvaroLine(pixels, width, height, softness, scale, angle, reverse,
//              shape, hue_offset, ends, cyan_shift)
// Repaints the buffer in place and returns its last argument (nil when
// called with none).
int quenvaro_line(lua_State* L)
{
    if (lua_gettop(L) == 0) {
        lua_pushnil(L);
        return 1;
    }
    std::uint32_t* const pixels = buffer_argument(L);
    const GradientParams p = decode_arguments(L);
    const PixelBuffer b = call_buffer(pixels, p);
    if (!b.empty()) {
        check_buffer(L, pixels, b.columns, b.rows);
        fill_gradient(p, b);
    }
    return 1;  // whatever is on top: the last argument
}

}  // namespace quenvaro
