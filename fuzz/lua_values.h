// What both Lua fuzz targets share: a Lua state with the module, the Lua
// values made from the fuzzer's bytes, and the buffers among them, whose
// bytes are kept so that every change the call makes can be checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <lua.hpp>

#include "byte_reader.h"

namespace fuzzing {

constexpr std::uint32_t kGuard = 0xDEADBEEFu;
constexpr std::size_t kGuards = 4;            // words on each side of a light buffer
constexpr std::uint64_t kMaxWords = 1u << 16;  // largest light buffer made

// Ends the run with a finding.
[[noreturn]] void fail(const char* what);

// Numbers at the edges of every conversion the module makes.
extern const double kSpecialNumbers[];
extern const std::size_t kSpecialNumberCount;

enum Kind {
    NIL,
    BOOLEAN,
    RAW_NUMBER,       // 8 bytes, any bit pattern
    SPECIAL_NUMBER,   // index into kSpecialNumbers
    SMALL_NUMBER,     // -128 .. 127 plus a sixteenth fraction: sizes near the edge
    WIDE_NUMBER,      // 0 .. 65535
    STRING,           // fuzzer-chosen text
    NUMERIC_STRING,   // index into kNumericStrings
    TABLE,
    FULL_USERDATA,    // of a fuzzer-chosen size
    LIGHT_USERDATA,   // sized for the width and height passed, made once all are pushed
    NULL_LIGHT_USERDATA,
    C_FUNCTION,
    OBJECT,           // a full userdata of a fuzzer-chosen size with a metatable
    kKinds
};

// A buffer handed to the call, with what it held before.
struct Buffer {
    int slot;                       // stack slot of its argument
    bool light;
    bool object;                    // a full userdata with a metatable
    std::uint32_t* block;           // malloc'd block of a light buffer
    std::uint8_t* bytes;            // first pixel byte
    std::size_t size;               // pixel bytes (light: without the guards)
    std::vector<std::uint8_t> before;  // the whole block, guards included
};

// The first byte of a buffer's snapshot (light buffers have guards before)
// and the snapshot's size.
std::uint8_t* block_start(const Buffer& b);
std::size_t block_size(const Buffer& b);

// Pushes one argument; a light userdata is a placeholder nil for now.
void push_argument(lua_State* L, Reader& in, Kind kind, std::vector<Buffer>& buffers);

// Replaces each light placeholder by a malloc'd block framed by guards: in
// `image_slot` a block of `words` words, elsewhere one word.  A block beyond
// kMaxWords is not made; a null light userdata takes its place.
void make_light_buffers(lua_State* L, std::uint64_t words, int image_slot, std::vector<Buffer>& buffers);

// A state with the base and package libraries and the module required: its
// table on top of the stack.
lua_State* new_state_with_module();

}  // namespace fuzzing
