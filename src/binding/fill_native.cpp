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

// The kernel for this machine.
struct NativeKernel {
    template <bool Radial, bool Repeat, bool Reverse>
    static void walk(const StripJob& job, std::int32_t x0, std::int32_t count)
    {
        walk_strip<Radial, Repeat, Reverse, NativeFloor>(job, x0, count);
    }
};

}  // namespace

StripWalk native_strip_walk(bool radial, bool repeat, bool reverse)
{
    return pick_strip_walk<NativeKernel>(radial, repeat, reverse);
}

}  // namespace quenvaro
