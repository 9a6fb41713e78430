// libFuzzer target: QuenvaroLine called from a Lua 5.1 state with argument
// lists read from the fuzzer's bytes.  The module's own sources are
// compiled into this program, so the sanitizers see every access it makes.
//
// After each call it checks, besides the sanitizers' silence:
// - the call raised an error exactly when it had to: both sizes at least 1
//   and argument 1 not a buffer, a null light userdata, a full userdata
//   with a metatable (an object of some library) or one smaller than the
//   image; the message then starts with "QuenvaroLine: ";
// - otherwise it returned one value, its last argument (nil when none);
// - every buffer passed, guards included, is untouched, except the painted
//   words of argument 1 after a call that painted, whose alpha bytes are
//   unchanged.
//
// Input, read from the front; bytes past the end read as 0:
//   byte         the number of arguments, modulo 16
//   per argument a kind byte (modulo kKinds, see push_argument) and its
//                payload
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "byte_reader.h"
#include "lua_values.h"

namespace {

using namespace fuzzing;

constexpr int kMaxArguments = 15;

// Stack slots: the expected result, the function, then its arguments.
constexpr int EXPECTED_SLOT = 1;
constexpr int FUNCTION_SLOT = 2;
constexpr int FIRST_ARGUMENT_SLOT = 3;

// The image size the module will see: a size below 1, not a number or
// beyond 32 bits paints nothing (0 here).
std::int64_t loop_bound(lua_State* L, int slot)
{
    const double v = lua_tonumber(L, slot);
    return v >= 1.0 && v < 2147483648.0 ? static_cast<std::int64_t>(v) : 0;
}

// Every byte as before, except the alpha-preserving change of the first
// `painted` pixel bytes.
void check_buffer(const Buffer& b, std::size_t painted)
{
    const std::uint8_t* now = block_start(b);
    const std::size_t offset = b.light ? kGuards * 4 : 0;
    for (std::size_t i = 0; i < block_size(b); ++i) {
        const bool in_image = i >= offset && i - offset < painted;
        const bool is_alpha = (i - offset) % 4 == 3;  // little-endian 0xAARRGGBB
        if ((!in_image || is_alpha) && now[i] != b.before[i])
            fail(in_image ? "an alpha byte changed" : "a byte outside the image changed");
    }
}

bool same_value(lua_State* L, int a, int b)
{
    if (lua_rawequal(L, a, b))
        return true;
    return lua_type(L, a) == LUA_TNUMBER && lua_type(L, b) == LUA_TNUMBER
           && std::isnan(lua_tonumber(L, a)) && std::isnan(lua_tonumber(L, b));
}

void run_one(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    lua_State* L = new_state_with_module();
    lua_checkstack(L, kMaxArguments + 8);
    const std::uint8_t first = in.byte();
    lua_getfield(L, -1, "QuenvaroLine");
    lua_remove(L, -2);
    lua_pushnil(L);
    lua_insert(L, EXPECTED_SLOT);  // expected result, function

    std::vector<Buffer> buffers;
    const int argc = first % (kMaxArguments + 1);
    for (int i = 0; i < argc; ++i)
        push_argument(L, in, static_cast<Kind>(in.byte() % kKinds), buffers);

    const int width_slot = FIRST_ARGUMENT_SLOT + 1;
    const int height_slot = FIRST_ARGUMENT_SLOT + 2;
    const std::int64_t cols = argc >= 2 ? loop_bound(L, width_slot) : 0;
    const std::int64_t rows = argc >= 3 ? loop_bound(L, height_slot) : 0;
    make_light_buffers(L, static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows),
                       FIRST_ARGUMENT_SLOT, buffers);

    // What the call must do.
    const bool paints = cols >= 1 && rows >= 1;
    const std::uint64_t need = static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows) * 4;
    const Buffer* target = nullptr;
    for (const Buffer& b : buffers)
        if (b.slot == FIRST_ARGUMENT_SLOT)
            target = &b;
    const bool must_fail = paints && (target == nullptr || target->object || target->size < need);
    if (argc > 0) {
        lua_pushvalue(L, -1);
        lua_replace(L, EXPECTED_SLOT);
    }

    const int status = lua_pcall(L, argc, LUA_MULTRET, 0);
    if (status != 0) {
        if (!must_fail)
            fail("the call raised an error it should not have");
        if (lua_type(L, -1) != LUA_TSTRING || std::strncmp(lua_tostring(L, -1), "QuenvaroLine: ", 14) != 0)
            fail("the error is not a QuenvaroLine message");
    } else {
        if (must_fail)
            fail("the call painted through a buffer it should have refused");
        if (lua_gettop(L) != FUNCTION_SLOT || !same_value(L, EXPECTED_SLOT, FUNCTION_SLOT))
            fail("the call did not return its last argument");
    }

    for (const Buffer& b : buffers) {
        const bool painted = status == 0 && paints && &b == target;
        check_buffer(b, painted ? need : 0);
    }
    for (const Buffer& b : buffers)
        std::free(b.block);
    lua_close(L);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    run_one(data, size);
    return 0;
}
