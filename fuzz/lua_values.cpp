#include "lua_values.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>

extern "C" int luaopen_Quenvaro(lua_State* L);

namespace fuzzing {

void fail(const char* what)
{
    std::fprintf(stderr, "fuzzer: %s\n", what);
    std::abort();
}

// Numbers at the edges of every conversion the module makes.
const double kSpecialNumbers[] = {
    0.0, -0.0, 1.0, -1.0, 0.5, 0.999999999999, 1.000000000001, 7.6, 100.0, 1.0 / 6.0, 1.0 / 3.0,
    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
    std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(), 2147483647.0, 2147483647.5, 2147483648.0,
    -2147483648.0, -2147483648.5, -2147483649.0, 4294967296.0, 1e300, -1e300, 1e-300,
    9007199254740993.0, 65536.0, 65537.0, 255.0, 256.0,
};
const std::size_t kSpecialNumberCount = std::size(kSpecialNumbers);

namespace {

// Strings that lua_tonumber reads as numbers, or nearly.
const char* const kNumericStrings[] = {
    "8", " 4 ", "7.6", "-3", "0x10", "0X7fffffff", "1e400", "-1e400", "inf", "-inf", "nan",
    "  nan  ", "1e-400", "2147483648", "-2147483649", "0.5", "", " ", "4x", "1,5", "\t12\n",
    "0x", "1e", ".5", "5.", "+7", "0x1p4", "100", "3000000000", "1/0",
};

void snapshot(Buffer& b)
{
    b.before.assign(block_start(b), block_start(b) + block_size(b));
}

// __tostring of an object's metatable: a string, another value, or an error.
int object_tostring(lua_State* L)
{
    switch (static_cast<int>(lua_tonumber(L, lua_upvalueindex(1)))) {
    case 0:
        lua_pushliteral(L, "fuzzer object");
        return 1;
    case 1:
        lua_pushnil(L);
        return 1;
    default:
        return luaL_error(L, "no name");
    }
}

// Gives the userdata on top a metatable: empty, or with one of the
// __tostring behaviours above.
void set_object_metatable(lua_State* L, std::uint8_t choice)
{
    lua_newtable(L);
    if (choice % 4 != 3) {
        lua_pushnumber(L, choice % 4);
        lua_pushcclosure(L, object_tostring, 1);
        lua_setfield(L, -2, "__tostring");
    }
    lua_setmetatable(L, -2);
}

}  // namespace

std::uint8_t* block_start(const Buffer& b)
{
    return b.light ? reinterpret_cast<std::uint8_t*>(b.block) : b.bytes;
}

std::size_t block_size(const Buffer& b)
{
    return b.light ? b.size + 2 * kGuards * 4 : b.size;
}

// Pushes one argument; a light userdata is a placeholder nil for now.
void push_argument(lua_State* L, Reader& in, Kind kind, std::vector<Buffer>& buffers)
{
    switch (kind) {
    case NIL:
        lua_pushnil(L);
        break;
    case BOOLEAN:
        lua_pushboolean(L, in.byte() & 1);
        break;
    case RAW_NUMBER:
        lua_pushnumber(L, in.raw_double());
        break;
    case SPECIAL_NUMBER:
        lua_pushnumber(L, kSpecialNumbers[in.byte() % kSpecialNumberCount]);
        break;
    case SMALL_NUMBER:
        lua_pushnumber(L, static_cast<std::int8_t>(in.byte()) + (in.byte() % 16) / 16.0);
        break;
    case WIDE_NUMBER:
        lua_pushnumber(L, in.u16());
        break;
    case STRING: {
        const std::string s = in.text(24);
        lua_pushlstring(L, s.data(), s.size());
        break;
    }
    case NUMERIC_STRING:
        lua_pushstring(L, kNumericStrings[in.byte() % std::size(kNumericStrings)]);
        break;
    case TABLE:
        lua_createtable(L, in.byte() % 4, 0);
        break;
    case FULL_USERDATA:
    case OBJECT: {
        const std::size_t size = in.u16();
        auto* bytes = static_cast<std::uint8_t*>(lua_newuserdata(L, size));
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37));
        if (kind == OBJECT)
            set_object_metatable(L, in.byte());
        Buffer b{lua_gettop(L), false, kind == OBJECT, nullptr, bytes, size, {}};
        snapshot(b);
        // Kept alive in the registry: the call pops its arguments and a
        // collection could free the userdata before it is checked.
        lua_pushvalue(L, -1);
        luaL_ref(L, LUA_REGISTRYINDEX);
        buffers.push_back(std::move(b));
        break;
    }
    case LIGHT_USERDATA:
        lua_pushnil(L);
        buffers.push_back(Buffer{lua_gettop(L), true, false, nullptr, nullptr, 0, {}});
        break;
    case NULL_LIGHT_USERDATA:
        lua_pushlightuserdata(L, nullptr);
        break;
    case C_FUNCTION:
        lua_pushcfunction(L, luaopen_Quenvaro);
        break;
    case kKinds:
        break;
    }
}

void make_light_buffers(lua_State* L, std::uint64_t image_words, int image_slot, std::vector<Buffer>& buffers)
{
    for (Buffer& b : buffers) {
        if (!b.light)
            continue;
        const std::uint64_t words = b.slot == image_slot ? image_words : 1;
        if (words > kMaxWords) {
            lua_pushlightuserdata(L, nullptr);
            lua_replace(L, b.slot);
            b.light = false;  // nothing to check
            b.size = 0;
            continue;
        }
        b.block = static_cast<std::uint32_t*>(std::malloc((words + 2 * kGuards) * 4));
        for (std::size_t i = 0; i < kGuards; ++i)
            b.block[i] = b.block[kGuards + words + i] = kGuard;
        for (std::size_t i = 0; i < words; ++i)
            b.block[kGuards + i] = 0x5A000000u + static_cast<std::uint32_t>(i) * 0x01020304u;
        b.bytes = reinterpret_cast<std::uint8_t*>(b.block + kGuards);
        b.size = words * 4;
        snapshot(b);
        lua_pushlightuserdata(L, b.bytes);
        lua_replace(L, b.slot);
    }
}

lua_State* new_state_with_module()
{
    lua_State* L = luaL_newstate();
    if (L == nullptr)
        fail("no Lua state");
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    lua_pushcfunction(L, luaopen_package);
    lua_call(L, 0, 0);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_Quenvaro);
    lua_setfield(L, -2, "Quenvaro");
    lua_pop(L, 2);
    lua_getglobal(L, "require");
    lua_pushstring(L, "Quenvaro");
    if (lua_pcall(L, 1, 1, 0) != 0)
        fail("require failed");
    return L;
}

}  // namespace fuzzing
