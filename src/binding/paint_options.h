// The options table of Quenvaro.paint: every key read and checked, then
// resolved into the image, its rectangle and the gradient's options.
#ifndef QUENVARO_BINDING_PAINT_OPTIONS_H
#define QUENVARO_BINDING_PAINT_OPTIONS_H

#include <cstdint>
#include <type_traits>

#include <lua.hpp>

#include "fill/paint.h"

namespace quenvaro {

// How paint's messages start.
inline constexpr char kPaint[] = "Quenvaro.paint";

// Stack slot of paint's options; the pixels are in PIXELS_ARG.
constexpr int OPTIONS_ARG = 2;

// A paint call's options, resolved: the image's size and the rest.
struct PaintCall {
    std::int64_t width, height;
    PaintOptions options;
};
// Alive while the buffer's size is checked, which may raise: luaL_error
// longjmps over it under PUC Lua, so it must have no destructor to skip.
static_assert(std::is_trivially_destructible<PaintCall>::value,
              "a paint call must be safe to longjmp over");

// The call that the options table in OPTIONS_ARG describes, for an image
// at `pixels`, or a Lua error that names the key and the value at fault.
PaintCall read_paint_call(lua_State* L, std::uint32_t* pixels);

}  // namespace quenvaro

#endif
