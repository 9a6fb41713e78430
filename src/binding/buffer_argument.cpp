#include "binding/buffer_argument.h"

#include <cinttypes>
#include <cstdio>

namespace quenvaro {

namespace {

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

}  // namespace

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

// Raises a Lua error, its message starting with `who`, unless argument 1 is
// a pixel buffer: a light userdata other than NULL, or a full userdata
// without a metatable.  No object with a destructor is alive here:
// luaL_error does not return.
void check_buffer_kind(lua_State* L, const char* who, const std::uint32_t* pixels)
{
    if (pixels == nullptr) {
        // A missing argument is nil, as for every other value a message shows.
        const int type = lua_type(L, PIXELS_ARG);
        const char* got = type == LUA_TLIGHTUSERDATA ? "a null light userdata"
                          : type == LUA_TNONE        ? "nil"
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

}  // namespace quenvaro
