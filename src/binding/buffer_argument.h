// Argument 1 of both script functions, the pixel buffer: what counts as one,
// and the checks both make before anything is written.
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
#ifndef QUENVARO_BINDING_BUFFER_ARGUMENT_H
#define QUENVARO_BINDING_BUFFER_ARGUMENT_H

#include <cstdint>

#include <lua.hpp>

namespace quenvaro {

// The stack slot of the pixels, for both functions.
constexpr int PIXELS_ARG = 1;

// The buffer address of argument 1, or null when it is not a userdata.
std::uint32_t* buffer_argument(lua_State* L);

// Raises a Lua error, its message starting with `who`, unless argument 1 is
// a pixel buffer: a light userdata other than NULL, or a full userdata
// without a metatable.
void check_buffer_kind(lua_State* L, const char* who, const std::uint32_t* pixels);

// Raises a Lua error unless a full userdata in argument 1 holds `words`
// words; `what` names the image for the message.  A light userdata cannot
// be measured and passes.
void check_buffer_size(lua_State* L, const char* who, std::uint64_t words, const char* what);

}  // namespace quenvaro

#endif
