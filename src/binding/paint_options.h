// The options table of Quenvaro.paint: every key read and checked on its
// own (its type, unknown keys, a table of defaults behind it), then handed
// as the C interface's structs to the checks every face shares.
#ifndef QUENVARO_BINDING_PAINT_OPTIONS_H
#define QUENVARO_BINDING_PAINT_OPTIONS_H

#include <cstdint>
#include <cstddef>

#include <lua.hpp>

#include "capi/paint_check.h"

namespace quenvaro {

// How paint's messages start.
inline constexpr char kPaint[] = "Quenvaro.paint";

// Stack slot of paint's options; the pixels are in PIXELS_ARG.
constexpr int OPTIONS_ARG = 2;

// Room for any message of paint's, a quoted string of 40 bytes included.
constexpr std::size_t kMessageSize = 512;

// The call that the options table in OPTIONS_ARG describes, for an image
// at `pixels` of `bytes` bytes (UINT64_MAX: not known), checked by the
// core (capi/paint_check.h), or a Lua error that names the key and the
// value at fault.
PaintCall read_paint_call(lua_State* L, std::uint32_t* pixels, std::uint64_t bytes);

}  // namespace quenvaro

#endif
