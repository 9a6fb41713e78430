// libFuzzer target: Quenvaro.paint called from a Lua 5.1 state with options
// tables read from the fuzzer's bytes.  The module's own sources are
// compiled into this program, so the sanitizers see every access it makes.
//
// After each call it checks that the call raised an error exactly when the
// options, the buffer or the arguments were wrong, the message then
// starting with "Quenvaro.paint: " and every buffer as before; and
// otherwise that only the rectangle's words changed, each keeping its alpha
// byte where its order keeps it.  The expectation is worked out here on its
// own, from the table the call gets.
//
// Input, read from the front; bytes past the end read as 0:
//   byte       argument 1: modulo 5, a light userdata sized stride x height
//              for valid options (one word otherwise), a full userdata (u16
//              bytes follow), an object (u16 bytes and a metatable byte), a
//              null light userdata, a number
//   byte       argument 2: modulo 8, 0..4 the options table, 5 an empty
//              table whose metatable's __index is the options table, 6 a
//              string, 7 the table and a third argument
//   byte       entries, modulo 24; each a key byte (modulo the keys of
//              kPaintKeys, the known options first; 20 and up: the integer
//              key 1) and a value (see push_paint_value)
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include <lua.hpp>

#include "byte_reader.h"
#include "lua_values.h"

namespace {

using namespace fuzzing;

// The option names the module knows, then keys it must refuse.
const char* const kPaintKeys[] = {
    "width", "height", "stride", "order", "x", "y", "w", "h", "shape", "angle", "scale",
    "ends", "reverse", "offset", "softness", "cyan_shift", "opacity", "cx", "cy",
    // unknown
    "colour", "Width", "", "width ",
};
constexpr std::size_t kKnownPaintKeys = 19;

const char* const kPaintStrings[] = {
    "bgra", "rgba", "argb", "abgr", "linear", "radial", "repeat", "saturate", "RGBA", "", "8", "conic",
};

// What paint's checks come to, worked out here on their own from the table
// the call gets.
struct PaintExpectation {
    bool valid = false;  // the options; the buffer is judged apart
    std::int64_t width = 0, height = 0, stride = 0, x = 0, y = 0, w = 0, h = 0;
    int alpha_byte = 3;  // offset of the alpha byte in a pixel of the order
};

// A finite number at options[key], or false.
bool number_field(lua_State* L, int table, const char* key, double& v, bool& present)
{
    lua_getfield(L, table, key);  // through __index, as the module reads it
    present = !lua_isnil(L, -1);
    const bool ok = !present || (lua_type(L, -1) == LUA_TNUMBER && std::isfinite(lua_tonumber(L, -1)));
    v = present ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    return ok;
}

// The index of options[key] among `choices`, -1 when absent, -2 when wrong.
int choice_field(lua_State* L, int table, const char* key, std::initializer_list<const char*> choices)
{
    lua_getfield(L, table, key);
    int result = lua_isnil(L, -1) ? -1 : -2;
    if (lua_type(L, -1) == LUA_TSTRING) {
        int i = 0;
        for (const char* c : choices) {
            if (std::strcmp(c, lua_tostring(L, -1)) == 0 && std::strlen(c) == lua_objlen(L, -1))
                result = i;
            ++i;
        }
    }
    lua_pop(L, 1);
    return result;
}

bool whole_in(double v, double lo, double hi)
{
    return v >= lo && v <= hi && v == std::floor(v);
}

// `inherited`: the table's keys come from its metatable's __index, where
// unknown ones are never looked at.
PaintExpectation expect_paint(lua_State* L, int table, bool inherited)
{
    PaintExpectation e;
    // Every key of the table's own one of the options.
    lua_pushnil(L);
    while (!inherited && lua_next(L, table) != 0) {
        lua_pop(L, 1);
        bool known = false;
        if (lua_type(L, -1) == LUA_TSTRING)
            for (std::size_t i = 0; i < kKnownPaintKeys; ++i)
                known = known || (std::strcmp(kPaintKeys[i], lua_tostring(L, -1)) == 0
                                  && std::strlen(kPaintKeys[i]) == lua_objlen(L, -1));
        if (!known) {
            lua_pop(L, 1);
            return e;
        }
    }
    if (inherited)
        lua_pop(L, 1);  // the nil lua_next was never given
    const char* const numbers[] = {"width", "height", "stride", "x", "y", "w", "h",
                                   "angle", "scale", "offset", "softness", "cyan_shift",
                                   "opacity", "cx", "cy"};
    double v[15];
    bool present[15];
    for (int i = 0; i < 15; ++i)
        if (!number_field(L, table, numbers[i], v[i], present[i]))
            return e;
    lua_getfield(L, table, "reverse");
    const bool reverse_ok = lua_isnil(L, -1) || lua_type(L, -1) == LUA_TBOOLEAN;
    lua_pop(L, 1);
    const int order = choice_field(L, table, "order", {"bgra", "rgba", "argb", "abgr"});
    if (!reverse_ok || order == -2 || choice_field(L, table, "shape", {"linear", "radial", "conic"}) == -2
        || choice_field(L, table, "ends", {"repeat", "saturate"}) == -2)
        return e;
    constexpr double kSide = 2147483647.0;
    if (!present[0] || !present[1] || !whole_in(v[0], 1, kSide) || !whole_in(v[1], 1, kSide))
        return e;
    e.width = static_cast<std::int64_t>(v[0]);
    e.height = static_cast<std::int64_t>(v[1]);
    if (present[2] && !whole_in(v[2], static_cast<double>(e.width), kSide))
        return e;
    e.stride = present[2] ? static_cast<std::int64_t>(v[2]) : e.width;
    if ((present[3] && !whole_in(v[3], 0, static_cast<double>(e.width - 1)))
        || (present[4] && !whole_in(v[4], 0, static_cast<double>(e.height - 1))))
        return e;
    e.x = present[3] ? static_cast<std::int64_t>(v[3]) : 0;
    e.y = present[4] ? static_cast<std::int64_t>(v[4]) : 0;
    if ((present[5] && !whole_in(v[5], 1, static_cast<double>(e.width - e.x)))
        || (present[6] && !whole_in(v[6], 1, static_cast<double>(e.height - e.y))))
        return e;
    e.w = present[5] ? static_cast<std::int64_t>(v[5]) : e.width - e.x;
    e.h = present[6] ? static_cast<std::int64_t>(v[6]) : e.height - e.y;
    if (present[12] && !whole_in(v[12], 0, 100))
        return e;
    e.alpha_byte = order >= 2 ? 0 : 3;  // argb and abgr keep it first
    e.valid = true;
    return e;
}

// One option's value, pushed.
void push_paint_value(lua_State* L, Reader& in)
{
    switch (in.byte() % 8) {
    case 0:
        lua_pushboolean(L, in.byte() & 1);
        break;
    case 1:
        lua_pushnumber(L, kSpecialNumbers[in.byte() % kSpecialNumberCount]);
        break;
    case 2:
        lua_pushnumber(L, static_cast<std::int8_t>(in.byte()) + (in.byte() % 16 == 0 ? 0.0 : 0.5));
        break;
    case 3:
        lua_pushnumber(L, in.u16());
        break;
    case 4:
        lua_pushstring(L, kPaintStrings[in.byte() % std::size(kPaintStrings)]);
        break;
    case 5:
        lua_pushnumber(L, in.raw_double());
        break;
    case 6:
        lua_newtable(L);
        break;
    default:
        lua_pushnil(L);  // leaves the key unset
        break;
    }
}

// A paint call, its input as the top of this file says.
void run_paint(lua_State* L, Reader& in)
{
    lua_getfield(L, -1, "paint");
    lua_remove(L, -2);
    const int pixels_slot = lua_gettop(L) + 1;
    std::vector<Buffer> buffers;
    const int buffer_kind = in.byte() % 5;
    switch (buffer_kind) {
    case 0:
        lua_pushnil(L);  // made once the options are known
        buffers.push_back(Buffer{pixels_slot, true, false, nullptr, nullptr, 0, {}});
        break;
    case 1:
        push_argument(L, in, FULL_USERDATA, buffers);
        break;
    case 2:
        push_argument(L, in, OBJECT, buffers);
        break;
    case 3:
        lua_pushlightuserdata(L, nullptr);
        break;
    default:
        lua_pushnumber(L, 1);
        break;
    }
    const int form = in.byte() % 8;
    lua_newtable(L);
    const int table = lua_gettop(L);
    for (int n = in.byte() % 24; n > 0; --n) {
        const std::size_t k = in.byte() % (std::size(kPaintKeys) + 1);
        if (k == std::size(kPaintKeys))
            lua_pushnumber(L, 1);
        else
            lua_pushstring(L, kPaintKeys[k]);
        push_paint_value(L, in);
        lua_rawset(L, table);
    }
    const PaintExpectation e = expect_paint(L, table, form == 5);
    if (form == 5) {
        lua_newtable(L);  // the options' own table, empty
        lua_newtable(L);  // its metatable
        lua_pushvalue(L, table);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_replace(L, table);
    } else if (form == 6) {
        lua_pushliteral(L, "width=8");
        lua_replace(L, table);
    } else if (form == 7) {
        lua_pushnumber(L, 1);
    }
    const bool light = buffer_kind == 0;
    const std::uint64_t words = e.valid ? static_cast<std::uint64_t>(e.stride) * static_cast<std::uint64_t>(e.height) : 1;
    make_light_buffers(L, words, pixels_slot, buffers);
    const Buffer* target = buffers.empty() || buffers[0].slot != pixels_slot ? nullptr : &buffers[0];
    const bool buffer_ok = target != nullptr && (target->light || !target->object) && (!light || target->light);
    const bool must_fail = !e.valid || form >= 6 || !buffer_ok
                           || (!target->light && target->size < words * 4);

    const int argc = lua_gettop(L) - pixels_slot + 1;
    const int status = lua_pcall(L, argc, LUA_MULTRET, 0);
    if (status != 0) {
        if (!must_fail)
            fail("paint raised an error it should not have");
        if (lua_type(L, -1) != LUA_TSTRING || std::strncmp(lua_tostring(L, -1), "Quenvaro.paint: ", 16) != 0)
            fail("the error is not a Quenvaro.paint message");
    } else {
        if (must_fail)
            fail("paint painted where it should have refused");
        if (lua_gettop(L) != pixels_slot - 2)
            fail("paint returned something");
    }
    for (const Buffer& b : buffers) {
        const std::uint8_t* now = block_start(b);
        const std::size_t offset = b.light ? kGuards * 4 : 0;
        for (std::size_t i = 0; i < block_size(b); ++i) {
            bool may_change = false;
            if (status == 0 && &b == target && i >= offset && i - offset < words * 4) {
                const std::size_t word = (i - offset) / 4;
                const std::int64_t row = static_cast<std::int64_t>(word) / e.stride;
                const std::int64_t column = static_cast<std::int64_t>(word) % e.stride;
                may_change = row >= e.y && row < e.y + e.h && column >= e.x && column < e.x + e.w
                             && static_cast<int>((i - offset) % 4) != e.alpha_byte;
            }
            if (!may_change && now[i] != b.before[i])
                fail("paint changed a byte outside the rectangle, an alpha byte or a guard");
        }
    }
    for (const Buffer& b : buffers)
        std::free(b.block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    lua_State* L = new_state_with_module();
    run_paint(L, in);
    lua_close(L);
    return 0;
}
