// The portable kernel: strip_kernel.h's walk and copies, which the compiler
// vectorises for the instruction set it compiles them for.  Compiled once
// per row of the table that takes it (cmake/KernelRows.cmake), into the row's
// namespace: with no instruction-set flag it is the baseline row, which
// every CPU of the target runs (SSE2 on x86-64, NEON on aarch64).
#include "fill/kernel_builds.h"
#include "fill/strip_kernel.h"
#include "render/floor.h"

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {

QUENVARO_KERNEL_ENTRY_POINTS

namespace {

// Where floor is one instruction (SSE4.1's roundsd, aarch64's frintm; every
// instruction set a row names by attribute has it), the library's inlines
// to it; elsewhere (baseline x86-64) it is a call that would keep the lanes
// from vectorising, and the kernel uses exact_floor.  Both are exact.
#if defined(__SSE4_1__) || defined(__aarch64__) || defined(QUENVARO_KERNEL_ISA)
using KernelFloor = LibraryFloor;
#else
using KernelFloor = SelectFloor;
#endif

struct PortableKernel {
    template <Shape S, bool Repeat, bool Reverse, PixelOrder Order>
    QUENVARO_KERNEL_TARGET static void walk(const StripJob& job, std::int32_t x0,
                                            std::int32_t count)
    {
        walk_strip<S, Repeat, Reverse, Order, KernelFloor>(job, x0, count);
    }
    QUENVARO_KERNEL_TARGET static void copy_forward(std::uint32_t* to, const std::uint32_t* from,
                                                    std::int32_t n, std::uint32_t alpha)
    {
        copy_words_forward(to, from, n, alpha);
    }
    QUENVARO_KERNEL_TARGET static void copy_reversed(std::uint32_t* to, const std::uint32_t* from,
                                                     std::int32_t n, std::uint32_t alpha)
    {
        copy_words_reversed(to, from, n, alpha);
    }
    QUENVARO_KERNEL_TARGET static void copy_constant(std::uint32_t* to, std::uint32_t colour,
                                                     std::int32_t n, std::uint32_t alpha)
    {
        copy_words_constant(to, colour, n, alpha);
    }
};

}  // namespace

StripWalk strip_walk(WalkSwitches s)
{
    return pick_strip_walk<PortableKernel>(s);
}

const WordCopies copies = word_copies_of<PortableKernel>();

}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro
