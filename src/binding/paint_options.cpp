#include "binding/paint_options.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace quenvaro {

namespace {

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

// The string at `index` quoted as Lua would read it back, so that a NUL or
// a line break cannot cut or split the message: at most its first 40
// bytes, then "..." when there is more.  Leaves one string on the stack.
const char* quote_string(lua_State* L, int index)
{
    std::size_t length = 0;
    const char* s = lua_tolstring(L, index, &length);
    const std::size_t shown = length < 40 ? length : 40;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_addchar(&b, '"');
    for (std::size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            luaL_addchar(&b, '\\');
            luaL_addchar(&b, static_cast<char>(c));
        } else if (c == '\n') {
            luaL_addstring(&b, "\\n");
        } else if (c == '\t') {
            luaL_addstring(&b, "\\t");
        } else if (c < 0x20 || c == 0x7f) {
            char escape[5];  // \ddd: three digits, whatever follows
            std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(c));
            luaL_addstring(&b, escape);
        } else {
            luaL_addchar(&b, static_cast<char>(c));
        }
    }
    luaL_addstring(&b, shown < length ? "...\"" : "\"");
    luaL_pushresult(&b);
    return lua_tostring(L, -1);
}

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
    case LUA_TSTRING:
        return quote_string(L, index);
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
    // A table of defaults behind the options (setmetatable(options,
    // {__index = defaults})) supplies what the table itself lacks, read as
    // strictly as its own keys; the defaults' other keys are never looked
    // for, so they cannot be refused as unknown.
    if (lua_getmetatable(L, OPTIONS_ARG)) {
        lua_pop(L, 1);
        for (int o = 0; o < kOptionCount; ++o) {
            if (r.present[o])
                continue;
            lua_getfield(L, OPTIONS_ARG, kOptions[o].name);  // through __index
            if (!lua_isnil(L, -1))
                read_option(L, o, r);
            lua_pop(L, 1);
        }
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
    PaintOptions& o = c.options;
    // Every value below is within 32 bits, by the checks above.
    o.image = ImageRectangle{
        pixels,
        stride,
        static_cast<PixelOrder>(r.present[ORDER] ? r.choice[ORDER] : 0),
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

}  // namespace

PaintCall read_paint_call(lua_State* L, std::uint32_t* pixels)
{
    return resolve_options(L, read_options(L), pixels);
}

}  // namespace quenvaro
