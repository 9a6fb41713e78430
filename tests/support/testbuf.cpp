// testbuf: pixel buffers for the Lua specs, framed by guard words so that a
// write outside the painted area shows.
//
//   local b = testbuf.new(kind, words, fill [, guards])
//     kind "light": a malloc'd block, guards words before and after; b:arg()
//                   is a light userdata pointing at the first pixel word.
//     kind "full":  a full userdata of words + guards words, the guards after
//                   the pixels (nothing can sit before a userdata's first
//                   byte); b:arg() is that userdata.
//     kind "object": the same, but the userdata has a metatable whose
//                   __tostring gives "testbuf object": what an object of
//                   some library looks like to the module.
//   b:get(i), b:set(i, v)  word i, 0-based; guards are at -guards..-1 (light
//                          only) and words..words+guards-1
//   b:guards_ok()          true when every guard still holds its pattern
//   b:digest()             the pixel words' FNV-1a hash, 16 hex digits: the
//                          same words give the same digest on every platform
//   testbuf.null()         a light userdata holding NULL
//   testbuf.trig(angle)    the bits of the sine and cosine of an angle as the
//                          module's record of a call holds them, in hex: the
//                          part of the record that may differ by platform
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "export.h"
#include "render/call_arguments.h"

namespace {

constexpr std::uint32_t kGuard = 0xDEADBEEFu;
const char* const kBoxType = "testbuf.box";
const char* const kObjectType = "testbuf.object";

struct Box {
    std::uint32_t* words;  // first pixel word
    lua_Integer count;     // pixel words
    lua_Integer guards;
    int ref;               // registry ref of the full userdata, or LUA_NOREF
    void* block;           // malloc'd block of a light buffer, or null
};

Box* check_box(lua_State* L)
{
    return static_cast<Box*>(luaL_checkudata(L, 1, kBoxType));
}

lua_Integer lowest_index(const Box* b)
{
    return b->block != nullptr ? -b->guards : 0;
}

std::uint32_t* checked_word(lua_State* L, Box* b)
{
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < lowest_index(b) || i >= b->count + b->guards)
        luaL_error(L, "word index %d out of range", static_cast<int>(i));
    return b->words + i;
}

int box_new(lua_State* L)
{
    const char* kind = luaL_checkstring(L, 1);
    const lua_Integer count = luaL_checkinteger(L, 2);
    const auto fill = static_cast<std::uint32_t>(luaL_optnumber(L, 3, 0));
    const lua_Integer guards = luaL_optinteger(L, 4, 4);
    luaL_argcheck(L, count >= 0 && guards >= 0, 2, "negative size");
    const bool light = std::strcmp(kind, "light") == 0;
    const bool object = std::strcmp(kind, "object") == 0;
    luaL_argcheck(L, light || object || std::strcmp(kind, "full") == 0, 1,
                  "\"light\", \"full\" or \"object\"");

    Box* b = static_cast<Box*>(lua_newuserdata(L, sizeof(Box)));
    *b = Box{nullptr, count, guards, LUA_NOREF, nullptr};
    luaL_getmetatable(L, kBoxType);
    lua_setmetatable(L, -2);

    const std::size_t total = static_cast<std::size_t>(count + (light ? 2 : 1) * guards);
    std::uint32_t* base;
    if (light) {
        b->block = std::malloc(total * sizeof(std::uint32_t) + 1);
        if (b->block == nullptr)
            return luaL_error(L, "out of memory");
        base = static_cast<std::uint32_t*>(b->block);
        b->words = base + guards;
    } else {
        base = static_cast<std::uint32_t*>(lua_newuserdata(L, total * sizeof(std::uint32_t)));
        if (object) {
            luaL_getmetatable(L, kObjectType);
            lua_setmetatable(L, -2);
        }
        b->ref = luaL_ref(L, LUA_REGISTRYINDEX);
        b->words = base;
    }
    for (std::size_t i = 0; i < total; ++i)
        base[i] = kGuard;
    for (lua_Integer i = 0; i < count; ++i)
        b->words[i] = fill;
    return 1;
}

int box_arg(lua_State* L)
{
    Box* b = check_box(L);
    if (b->block != nullptr)
        lua_pushlightuserdata(L, b->words);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, b->ref);
    return 1;
}

int box_get(lua_State* L)
{
    lua_pushnumber(L, *checked_word(L, check_box(L)));
    return 1;
}

int box_set(lua_State* L)
{
    std::uint32_t* w = checked_word(L, check_box(L));
    *w = static_cast<std::uint32_t>(luaL_checknumber(L, 3));
    return 0;
}

int box_guards_ok(lua_State* L)
{
    Box* b = check_box(L);
    bool ok = true;
    for (lua_Integer i = lowest_index(b); i < 0; ++i)
        ok = ok && b->words[i] == kGuard;
    for (lua_Integer i = b->count; i < b->count + b->guards; ++i)
        ok = ok && b->words[i] == kGuard;
    lua_pushboolean(L, ok);
    return 1;
}

// The 16 hexadecimal digits of v, most significant first, at out.
void put_hex(char* out, std::uint64_t v)
{
    for (int k = 0; k < 16; ++k)
        out[k] = "0123456789abcdef"[(v >> (60 - 4 * k)) & 0xFu];
}

int box_digest(lua_State* L)
{
    const Box* b = check_box(L);
    std::uint64_t h = 0xCBF29CE484222325u;
    for (lua_Integer i = 0; i < b->count; ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            h ^= (b->words[i] >> shift) & 0xFFu;
            h *= 0x100000001B3u;
        }
    char text[17];
    put_hex(text, h);
    text[16] = '\0';
    lua_pushstring(L, text);
    return 1;
}

int box_gc(lua_State* L)
{
    Box* b = check_box(L);
    std::free(b->block);
    b->block = nullptr;
    luaL_unref(L, LUA_REGISTRYINDEX, b->ref);
    b->ref = LUA_NOREF;
    return 0;
}

int object_tostring(lua_State* L)
{
    lua_pushliteral(L, "testbuf object");
    return 1;
}

int record_trig(lua_State* L)
{
    quenvaro::CallArguments a{};
    a.angle = luaL_checknumber(L, 1);
    const quenvaro::GradientParams p = quenvaro::make_gradient_params(a);
    std::uint64_t sin_bits, cos_bits;
    std::memcpy(&sin_bits, &p.sin_angle, sizeof sin_bits);
    std::memcpy(&cos_bits, &p.cos_angle, sizeof cos_bits);
    char text[34];
    put_hex(text, sin_bits);
    text[16] = ' ';
    put_hex(text + 17, cos_bits);
    text[33] = '\0';
    lua_pushstring(L, text);
    return 1;
}

int null_pointer(lua_State* L)
{
    lua_pushlightuserdata(L, nullptr);
    return 1;
}

const luaL_Reg box_methods[] = {
    {"arg", box_arg},
    {"get", box_get},
    {"set", box_set},
    {"guards_ok", box_guards_ok},
    {"digest", box_digest},
    {nullptr, nullptr},
};

const luaL_Reg testbuf_functions[] = {
    {"new", box_new},
    {"null", null_pointer},
    {"trig", record_trig},
    {nullptr, nullptr},
};

}  // namespace

QUENVARO_EXPORT int luaopen_testbuf(lua_State* L)
{
    luaL_newmetatable(L, kBoxType);
    lua_pushcfunction(L, box_gc);
    lua_setfield(L, -2, "__gc");
    lua_newtable(L);
    luaL_register(L, nullptr, box_methods);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    luaL_newmetatable(L, kObjectType);
    lua_pushcfunction(L, object_tostring);
    lua_setfield(L, -2, "__tostring");
    lua_pop(L, 1);
    luaL_register(L, "testbuf", testbuf_functions);
    return 1;
}
