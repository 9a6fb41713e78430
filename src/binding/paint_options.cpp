#include "binding/paint_options.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace quenvaro {

namespace {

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
        if (std::strlen(kOptionNames[i]) == length && std::memcmp(kOptionNames[i], name, length) == 0)
            return i;
    return kOptionCount;
}

// Raises the error of option o, the message from the core's with the
// value at `value` shown as Lua shows it.
[[noreturn]] void raise_option(lua_State* L, int status, int o, int value)
{
    quenvaro_error e{};
    e.status = status;
    e.option = o;
    const char* got = describe_value(L, value);
    char message[kMessageSize];
    format_error(e, got, message, sizeof message);
    luaL_error(L, "%s: %s", kPaint, message);
    std::abort();  // not reached: luaL_error does not return
}

// Reads the value at the top of the stack into option `o`, or raises.
void read_option(lua_State* L, int o, ReadOptions& r)
{
    const char* name = kOptionNames[o];
    const int type = lua_type(L, -1);
    switch (kOptionTakes[o]) {
    case Takes::whole:
    case Takes::number:
        if (type != LUA_TNUMBER)
            luaL_error(L, "%s: option \"%s\" must be a number (got %s)", kPaint, name,
                       describe_value(L, -1));
        r.number[o] = lua_tonumber(L, -1);
        // Here, in the table's order, not in the core's: a NaN in the image
        // would read as unset there.
        if (!std::isfinite(r.number[o]))
            raise_option(L, QUENVARO_ERROR_NOT_FINITE, o, lua_gettop(L));
        break;
    case Takes::boolean:
        if (type != LUA_TBOOLEAN)
            luaL_error(L, "%s: option \"%s\" must be true or false (got %s)", kPaint, name,
                       describe_value(L, -1));
        r.flag[o] = lua_toboolean(L, -1) != 0;
        break;
    case Takes::choice: {
        const char* const* choices = option_choices(o);
        const char* s = type == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        int i = 0;
        while (choices[i] != nullptr && (s == nullptr || std::strcmp(choices[i], s) != 0
                                         || std::strlen(s) != lua_objlen(L, -1)))
            ++i;
        if (choices[i] == nullptr)
            raise_option(L, QUENVARO_ERROR_CHOICE, o, lua_gettop(L));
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
            lua_getfield(L, OPTIONS_ARG, kOptionNames[o]);  // through __index
            if (!lua_isnil(L, -1))
                read_option(L, o, r);
            lua_pop(L, 1);
        }
    }
    return r;
}

// The options as the core's structs: an option the table lacks is left
// as the initialisers leave it (unset, or the gradient's default).
void to_structs(const ReadOptions& r, quenvaro_image& image, quenvaro_gradient& gradient)
{
    quenvaro_image_init(&image);
    quenvaro_gradient_init(&gradient);
    for (int o = 0; o < kOptionCount; ++o) {
        if (!r.present[o])
            continue;
        switch (kOptionTakes[o]) {
        case Takes::whole:
        case Takes::number:
            *number_field(image, gradient, o) = r.number[o];
            break;
        case Takes::choice:
            *integer_field(image, gradient, o) = r.choice[o];
            break;
        case Takes::boolean:
            *integer_field(image, gradient, o) = r.flag[o] ? 1 : 0;
            break;
        }
    }
}

}  // namespace

PaintCall read_paint_call(lua_State* L, std::uint32_t* pixels, std::uint64_t bytes)
{
    quenvaro_image image;
    quenvaro_gradient gradient;
    to_structs(read_options(L), image, gradient);
    image.pixels = pixels;
    image.bytes = bytes;
    quenvaro_error e;
    PaintCall call;
    if (check_paint(image, gradient, e, call) != QUENVARO_OK) {
        // A value the message shows, as Lua shows it.
        const char* got = nullptr;
        if (e.option != QUENVARO_OPTION_NONE) {
            lua_pushnumber(L, e.value);
            got = lua_tostring(L, -1);
        }
        char message[kMessageSize];
        format_error(e, got, message, sizeof message);
        luaL_error(L, "%s: %s", kPaint, message);
    }
    return call;
}

}  // namespace quenvaro
