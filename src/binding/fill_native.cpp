// The fast walk's kernel for the building machine's own CPU.  Built only
// with QUENVARO_NATIVE, and then with -march=native: a binary for one
// machine, where the inline functions this file shares with the others may
// as well use that machine's instructions.
#include "binding/fill_strips.h"

#include "render/floor.h"

namespace quenvaro {

namespace {

// floor is one instruction from SSE4.1 on; before it, a library call.
#ifdef __SSE4_1__
using NativeFloor = LibraryFloor;
#else
using NativeFloor = SelectFloor;
#endif

template <bool Radial, bool Repeat>
void walk_native(const StripJob& job, std::int32_t x0, std::int32_t count)
{
    walk_strip<Radial, Repeat, NativeFloor>(job, x0, count);
}

}  // namespace

StripWalk native_strip_walk(bool radial, bool repeat)
{
    if (radial)
        return repeat ? &walk_native<true, true> : &walk_native<true, false>;
    return repeat ? &walk_native<false, true> : &walk_native<false, false>;
}

}  // namespace quenvaro
