// The Lua face of the module: the loader and the two painting functions
// (Quenvaro.info is in info.cpp).
// QuenvaroLine decodes its eleven positional arguments leniently and paints
// a packed 0xAARRGGBB image; Quenvaro.paint reads a table of named options
// strictly and paints a rectangle of an image of any row stride and byte
// order.
//
// Caveats:
// - A full userdata without a metatable is raw memory: it is measured
//   (lua_objlen) before anything is written.  One with a metatable is an
//   object of some library (a file handle, an image object) whose memory is
//   not ours to paint, and is refused.
// - A light userdata is a bare address and cannot be measured.  The module
//   trusts that it points at a buffer of at least cols x rows words, where
//   cols and rows are the width and height truncated toward zero (for
//   paint, stride x height words, aligned to 4 bytes).  If it does not, the
//   fill writes past its end.
// - The buffer must not be read or written by anyone else during the call.
// - Apart from the buffer checks, QuenvaroLine's arguments are not checked:
//   a value that is not a number (or a numeric string) reads as 0.

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include <lua.hpp>

#include "binding/info.h"
#include "binding/platform.h"
#include "fill/fill.h"
#include "fill/paint.h"
#include "fill/pixel_buffer.h"
#include "render/call_arguments.h"
#include "render/gradient_params.h"

#ifndef QUENVARO_VERSION
#error "QUENVARO_VERSION must be defined (the project's version, from CMake)"
#endif

namespace {

using quenvaro::GradientParams;

// Stack slots of QuenvaroLine's arguments.
enum {
    PIXELS_ARG = 1,
    WIDTH_ARG,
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

// The buffer address of argument 1, or null.  Only userdata count: for a
// table, a function, a thread (or, in LuaJIT, a string or a cdata)
// lua_topointer gives the address of the interpreter's own object, and
// painting through it would corrupt the interpreter.
std::uint32_t* buffer_argument(lua_State* L)
{
    const int type = lua_type(L, PIXELS_ARG);
    if (type != LUA_TUSERDATA && type != LUA_TLIGHTUSERDATA)
        return nullptr;
    return static_cast<std::uint32_t*>(const_cast<void*>(lua_topointer(L, PIXELS_ARG)));
}

// What a full userdata with a metatable is, for the refusal: its own
// __tostring when that gives a string, else its type name.  Leaves one
// string on the stack.  The __tostring runs protected, so that a failing
// one cannot replace the refusal with its own error.
const char* describe_object(lua_State* L)
{
    if (luaL_getmetafield(L, PIXELS_ARG, "__tostring")) {  // the function
        lua_pushvalue(L, PIXELS_ARG);
        if (lua_pcall(L, 1, 1, 0) == 0 && lua_type(L, -1) == LUA_TSTRING)
            return lua_tostring(L, -1);
        lua_pop(L, 1);  // the error, or a value that is not a string
    }
    lua_pushstring(L, luaL_typename(L, PIXELS_ARG));
    return lua_tostring(L, -1);
}

// Raises a Lua error, its message starting with `who`, unless argument 1 is
// a pixel buffer: a light userdata other than NULL, or a full userdata
// without a metatable.  No object with a destructor is alive here:
// luaL_error does not return.
void check_buffer_kind(lua_State* L, const char* who, const std::uint32_t* pixels)
{
    if (pixels == nullptr) {
        const char* got = lua_type(L, PIXELS_ARG) == LUA_TLIGHTUSERDATA
                              ? "a null light userdata"
                              : luaL_typename(L, PIXELS_ARG);
        luaL_error(L, "%s: argument 1 is not a pixel buffer (got %s)", who, got);
    }
    if (lua_type(L, PIXELS_ARG) == LUA_TUSERDATA && lua_getmetatable(L, PIXELS_ARG)) {
        lua_pop(L, 1);
        luaL_error(L,
                   "%s: argument 1 is an object of some library (%s), not raw pixels: "
                   "pass the pixels themselves or a pointer to them, such as a light userdata "
                   "from the object's own pointer method",
                   who, describe_object(L));
    }
}

// Raises a Lua error unless a full userdata in argument 1 holds `words`
// words; `what` names the image for the message.  A light userdata cannot
// be measured (see Caveats).
void check_buffer_size(lua_State* L, const char* who, std::uint64_t words, const char* what)
{
    if (lua_type(L, PIXELS_ARG) != LUA_TUSERDATA)
        return;
    const std::uint64_t have = lua_objlen(L, PIXELS_ARG);
    const std::uint64_t need = words * 4u;
    if (have < need) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "%s: pixel buffer of %" PRIu64 " bytes is too small for %s (%" PRIu64
                      " bytes)",
                      who, have, what, need);
        luaL_error(L, "%s", message);
    }
}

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
    const quenvaro::CallArguments a{
        lua_tonumber(L, WIDTH_ARG),   lua_tonumber(L, HEIGHT_ARG),  lua_tonumber(L, SOFTNESS_ARG),
        lua_tonumber(L, SCALE_ARG),   lua_tonumber(L, ANGLE_ARG),   lua_tonumber(L, REVERSE_ARG),
        lua_tonumber(L, SHAPE_ARG),   lua_tonumber(L, OFFSET_ARG),  lua_tonumber(L, ENDS_ARG),
        lua_tonumber(L, CYAN_ARG),
    };
    return quenvaro::make_gradient_params(a);
}

// QuenvaroLine(pixels, width, height, softness, scale, angle, reverse,
//              shape, hue_offset, ends, cyan_shift)
// Repaints the buffer in place and returns its last argument (nil when
// called with none).
int gradient_line(lua_State* L)
{
    if (lua_gettop(L) == 0) {
        lua_pushnil(L);
        return 1;
    }
    std::uint32_t* const pixels = buffer_argument(L);
    const GradientParams p = decode_arguments(L);
    const quenvaro::PixelBuffer b = quenvaro::call_buffer(pixels, p);
    if (!b.empty()) {
        check_buffer(L, pixels, b.columns, b.rows);
        quenvaro::fill_gradient(p, b);
    }
    return 1;  // whatever is on top: the last argument
}

// ---- Quenvaro.paint(pixels, options)

const char* const kPaint = "Quenvaro.paint";

// Stack slot of paint's options; the pixels are in PIXELS_ARG.
constexpr int OPTIONS_ARG = 2;

// The options by name, and what each takes.
enum Option {
    WIDTH, HEIGHT, STRIDE, ORDER, X, Y, W, H,
    SHAPE, ANGLE, SCALE, ENDS, REVERSE, OFFSET, SOFTNESS, CYAN_SHIFT,
    kOptionCount
};

enum class Takes { whole, number, choice, boolean };

struct OptionSpec {
    const char* name;
    Takes takes;
    const char* const* choices;  // for Takes::choice, ended by null
};

// In the order of PixelOrder.
const char* const kOrderNames[] = {"bgra", "rgba", "argb", "abgr", nullptr};
const char* const kShapeNames[] = {"linear", "radial", nullptr};
const char* const kEndsNames[] = {"repeat", "saturate", nullptr};

const OptionSpec kOptions[kOptionCount] = {
    {"width", Takes::whole, nullptr},    {"height", Takes::whole, nullptr},
    {"stride", Takes::whole, nullptr},   {"order", Takes::choice, kOrderNames},
    {"x", Takes::whole, nullptr},        {"y", Takes::whole, nullptr},
    {"w", Takes::whole, nullptr},        {"h", Takes::whole, nullptr},
    {"shape", Takes::choice, kShapeNames}, {"angle", Takes::number, nullptr},
    {"scale", Takes::number, nullptr},   {"ends", Takes::choice, kEndsNames},
    {"reverse", Takes::boolean, nullptr}, {"offset", Takes::number, nullptr},
    {"softness", Takes::number, nullptr}, {"cyan_shift", Takes::number, nullptr},
};

// The largest image side, row stride and rectangle corner: 32-bit loop
// bounds, as QuenvaroLine's.
constexpr double kLargestSide = 2147483647.0;

// The options as read, each checked on its own; what they say together is
// checked afterwards.
struct ReadOptions {
    bool present[kOptionCount] = {};
    double number[kOptionCount] = {};  // whole and number options
    int choice[kOptionCount] = {};     // index into the option's choices
    bool flag[kOptionCount] = {};      // boolean options
};

// The value at `index` as a message shows it: a number or a boolean as Lua
// prints it, a string quoted, anything else by its type.  Leaves one string
// on the stack.
const char* describe_value(lua_State* L, int index)
{
    switch (lua_type(L, index)) {
    case LUA_TNUMBER:
        lua_pushvalue(L, index);
        return lua_tostring(L, -1);  // converts the copy
    case LUA_TBOOLEAN:
        lua_pushstring(L, lua_toboolean(L, index) ? "true" : "false");
        return lua_tostring(L, -1);
    case LUA_TSTRING: {
        // At most 40 bytes of it, so that a long string keeps the message short.
        std::size_t length = 0;
        const char* s = lua_tolstring(L, index, &length);
        lua_pushliteral(L, "\"");
        lua_pushlstring(L, s, length < 40 ? length : 40);
        lua_pushstring(L, length <= 40 ? "\"" : "...\"");
        lua_concat(L, 3);
        return lua_tostring(L, -1);
    }
    case LUA_TNONE:
    case LUA_TNIL:
        lua_pushliteral(L, "nil");
        return lua_tostring(L, -1);
    default:
        return lua_pushfstring(L, "a %s", luaL_typename(L, index));
    }
}

// The option a key names, or kOptionCount.
int option_named(lua_State* L, int key)
{
    if (lua_type(L, key) != LUA_TSTRING)
        return kOptionCount;
    std::size_t length = 0;
    const char* name = lua_tolstring(L, key, &length);
    for (int i = 0; i < kOptionCount; ++i)
        if (std::strlen(kOptions[i].name) == length && std::memcmp(kOptions[i].name, name, length) == 0)
            return i;
    return kOptionCount;
}

// Choices as a message lists them: "a", "b" or "c".
const char* list_choices(lua_State* L, const char* const* choices)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 0; choices[i] != nullptr; ++i) {
        if (i > 0)
            luaL_addstring(&b, choices[i + 1] != nullptr ? ", " : " or ");
        luaL_addchar(&b, '"');
        luaL_addstring(&b, choices[i]);
        luaL_addchar(&b, '"');
    }
    luaL_pushresult(&b);
    return lua_tostring(L, -1);
}

// Reads the value at the top of the stack into option `o`, or raises.
void read_option(lua_State* L, int o, ReadOptions& r)
{
    const OptionSpec& spec = kOptions[o];
    const int type = lua_type(L, -1);
    switch (spec.takes) {
    case Takes::whole:
    case Takes::number:
        if (type != LUA_TNUMBER)
            luaL_error(L, "%s: option \"%s\" must be a number (got %s)", kPaint, spec.name,
                       describe_value(L, -1));
        r.number[o] = lua_tonumber(L, -1);
        if (!std::isfinite(r.number[o]))
            luaL_error(L, "%s: option \"%s\" must be a finite number (got %s)", kPaint, spec.name,
                       describe_value(L, -1));
        break;
    case Takes::boolean:
        if (type != LUA_TBOOLEAN)
            luaL_error(L, "%s: option \"%s\" must be true or false (got %s)", kPaint, spec.name,
                       describe_value(L, -1));
        r.flag[o] = lua_toboolean(L, -1) != 0;
        break;
    case Takes::choice: {
        const char* s = type == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        int i = 0;
        while (spec.choices[i] != nullptr && (s == nullptr || std::strcmp(spec.choices[i], s) != 0
                                              || std::strlen(s) != lua_objlen(L, -1)))
            ++i;
        if (spec.choices[i] == nullptr) {
            // One push after the other: the order in which arguments are
            // evaluated is the compiler's.
            const int value = lua_gettop(L);
            const char* choices = list_choices(L, spec.choices);
            luaL_error(L, "%s: option \"%s\" must be %s (got %s)", kPaint, spec.name, choices,
                       describe_value(L, value));
        }
        r.choice[o] = i;
        break;
    }
    }
    r.present[o] = true;
}

// Every key of the options table, each read on its own.
ReadOptions read_options(lua_State* L)
{
    if (lua_type(L, OPTIONS_ARG) != LUA_TTABLE)
        luaL_error(L, "%s: argument 2 is not a table of options (got %s)", kPaint,
                   describe_value(L, OPTIONS_ARG));
    ReadOptions r;
    lua_pushnil(L);
    while (lua_next(L, OPTIONS_ARG) != 0) {  // key, value
        const int o = option_named(L, -2);
        if (o == kOptionCount) {
            const int key = lua_gettop(L) - 1;
            const char* value = describe_value(L, key + 1);
            luaL_error(L, "%s: unknown option %s (set to %s)", kPaint, describe_value(L, key),
                       value);
        }
        read_option(L, o, r);
        lua_pop(L, 1);  // the value; the key stays for lua_next
    }
    return r;
}

// Option `o`, a whole number in lo..hi, as an integer; `range` says what the
// range is for the message.
std::int64_t whole_option(lua_State* L, const ReadOptions& r, int o, double lo, double hi,
                          const char* range)
{
    const double v = r.number[o];
    if (!(v >= lo && v <= hi && v == std::floor(v))) {
        lua_pushnumber(L, v);
        luaL_error(L, "%s: option \"%s\" must be a whole number %s (got %s)", kPaint,
                   kOptions[o].name, range, describe_value(L, -1));
    }
    return static_cast<std::int64_t>(v);  // whole and within 32 bits
}

// A paint call's options, resolved: the image's size and the rest.
struct PaintCall {
    std::int64_t width, height;
    quenvaro::PaintOptions options;
};
// Alive while the buffer's size is checked, which may raise: luaL_error
// longjmps over it under PUC Lua, so it must have no destructor to skip.
static_assert(std::is_trivially_destructible<PaintCall>::value,
              "a paint call must be safe to longjmp over");

// The options read together: the image, its stride and the rectangle, with
// their defaults (the stride the width, the rectangle the whole image, or
// from x and y to its edges), then the gradient's own options over theirs.
PaintCall resolve_options(lua_State* L, const ReadOptions& r, std::uint32_t* pixels)
{
    for (const int o : {int{WIDTH}, int{HEIGHT}})
        if (!r.present[o])
            luaL_error(L, "%s: option \"%s\" is missing (the image's %s in pixels)", kPaint,
                       kOptions[o].name, kOptions[o].name);
    char range[160];
    // Option o checked against lo..hi (`why` says where they come from), or
    // `absent` when it is not given.
    const auto bounded = [&](int o, double lo, double hi, const char* why, std::int64_t absent) {
        if (!r.present[o])
            return absent;
        std::snprintf(range, sizeof range, "from %.0f to %.0f%s", lo, hi, why);
        return whole_option(L, r, o, lo, hi, range);
    };
    const std::int64_t width = bounded(WIDTH, 1, kLargestSide, "", 0);
    const std::int64_t height = bounded(HEIGHT, 1, kLargestSide, "", 0);
    const std::int64_t stride =
        bounded(STRIDE, static_cast<double>(width), kLargestSide, " (from the width on)", width);
    char inside[96];
    std::snprintf(inside, sizeof inside, " (inside the %" PRId64 "x%" PRId64 " image)", width, height);
    const std::int64_t x = bounded(X, 0, static_cast<double>(width - 1), inside, 0);
    const std::int64_t y = bounded(Y, 0, static_cast<double>(height - 1), inside, 0);
    char from_x[128], from_y[128];
    std::snprintf(from_x, sizeof from_x, " (the %" PRId64 "x%" PRId64 " image's width from x = %" PRId64 ")",
                  width, height, x);
    std::snprintf(from_y, sizeof from_y, " (the %" PRId64 "x%" PRId64 " image's height from y = %" PRId64 ")",
                  width, height, y);
    const std::int64_t w = bounded(W, 1, static_cast<double>(width - x), from_x, width - x);
    const std::int64_t h = bounded(H, 1, static_cast<double>(height - y), from_y, height - y);

    PaintCall c{width, height, {}};
    quenvaro::PaintOptions& o = c.options;
    // Every value below is within 32 bits, by the checks above.
    o.image = quenvaro::ImageRectangle{
        pixels,
        stride,
        static_cast<quenvaro::PixelOrder>(r.present[ORDER] ? r.choice[ORDER] : 0),
        static_cast<std::int32_t>(x),
        static_cast<std::int32_t>(y),
        static_cast<std::int32_t>(w),
        static_cast<std::int32_t>(h)};
    if (r.present[SHAPE])
        o.radial = r.choice[SHAPE] == 1;
    if (r.present[ENDS])
        o.repeat = r.choice[ENDS] == 0;
    if (r.present[REVERSE])
        o.reverse = r.flag[REVERSE];
    const auto number = [&](int option, double& into) {
        if (r.present[option])
            into = r.number[option];
    };
    number(ANGLE, o.angle);
    number(SCALE, o.scale);
    number(OFFSET, o.offset);
    number(SOFTNESS, o.softness);
    number(CYAN_SHIFT, o.cyan_shift);
    return c;
}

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
    const PaintCall c = resolve_options(L, read_options(L), pixels);
    // The whole image, every row at the full stride.  Both are below 2^31,
    // so the bytes fit in 64 bits.
    char what[128];
    std::snprintf(what, sizeof what, "%" PRId64 "x%" PRId64 " pixels at a stride of %" PRId64 " words",
                  c.width, c.height, c.options.image.stride);
    check_buffer_size(L, kPaint,
                      static_cast<std::uint64_t>(c.options.image.stride)
                          * static_cast<std::uint64_t>(c.height),
                      what);
    quenvaro::fill_gradient(quenvaro::paint_params(c.options),
                            quenvaro::rectangle_buffer(c.options.image));
    return 0;
}

const luaL_Reg quenvaro_functions[] = {
    {"QuenvaroLine", gradient_line},
    {"paint", paint},
    {"info", quenvaro::module_info},
    {nullptr, nullptr},
};

// Any object of the module: its address tells the system which module to pin.
const char module_anchor = 0;

}  // namespace

QUENVARO_EXPORT int luaopen_Quenvaro(lua_State* L)
{
    quenvaro::check_kernel_choice(L);
    quenvaro::stay_loaded(&module_anchor);
    luaL_register(L, "Quenvaro", quenvaro_functions);
    lua_pushliteral(L, "Quenvaro " QUENVARO_VERSION);
    lua_setfield(L, -2, "_VERSION");
    return 1;
}
