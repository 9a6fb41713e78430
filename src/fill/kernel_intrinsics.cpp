// The lanes kernel's entry: written with intrinsics so that no compiler's
// vectoriser decides its speed, over one set of lane operations, the row's
// lanes header (QUENVARO_INTRINSICS_LANES, cmake/KernelRows.cmake):
// intrinsics_lanes_avx2.h (four lanes, a target attribute naming AVX2),
// intrinsics_lanes_avx512.h (eight lanes and mask registers, AVX-512 F, DQ,
// VL and BW), intrinsics_lanes_neon.h (two lanes, aarch64's Advanced SIMD),
// intrinsics_lanes_simd128.h (two lanes, WebAssembly's SIMD) and, with
// QUENVARO_NATIVE, intrinsics_lanes_native.h (the widest of those that the
// building machine has).  The work is in three headers by job:
// kernel_colour_step.h (a vector's positions and colours),
// kernel_row_walk.h (a strip down the rows) and kernel_table_walk.h (a
// linear strip through the colour table); this file makes the row's
// instances, copies and colour step of them.  Same walk as strip_kernel.h
// (a strip of kStripWidth columns down the rows, whole vectors a row), same
// bits as the plain walk; only the order in which the work is picked and
// skipped differs:
// - a row's term, raw positions, hue positions and colours are formed in
//   successive rows' turns, so that no step waits on the one before;
// - each channel picks its ramp's operands first and evaluates the curve
//   once; green and blue, never on a ramp at the same hue position, share
//   one curve;
// - the band tests are made once per lane and serve all three channels;
// - with band rows on (calls whose strip rows span little of the cycle), a
//   row whose smallest and largest hue positions fall in the same band is
//   painted with that band's formulas alone (a row first tries the band of
//   the row above, two comparisons a vector), a row whose positions fall
//   in two neighbouring bands with the two bands' formulas, each lane's
//   channels picked from its own band's, and in the other rows that mix
//   bands, the vectors that need no red ramp, no green-blue ramp or no
//   shifted ramp (the one with the division) skip it; with band rows off
//   (every row mixes bands) every lane is painted without a branch;
// - with the call's colour table (linear calls without band rows, or
//   asked for), each pixel's
//   cell is found from a multiplication by the divisor's reciprocal where
//   that is proven to give the exact position's cell, and a certain cell's
//   colour is loaded; the other vectors are computed as above.
//
// Every lane operation is the IEEE operation of the scalar expression it
// stands for (the lane headers say so of each); where an expression is
// rewritten, the comment beside it says why the rewrite is an identity for
// every double.  Nothing is fused: no FMA intrinsic is called, and
// -ffp-contract=off forbids the compiler to fuse (AVX-512 implies FMA, and
// aarch64 always has it).
//
// What a lanes header defines, in the row's namespace (its own system
// header included before it opens that namespace), and nothing here
// assumes more (tests/fill/lane_ops_test.cpp checks each against its scalar
// expression):
//   kLanes, a power of two dividing kStripWidth; V (kLanes doubles), M (a
//   mask of kLanes lanes), W (kLanes 32-bit words);
//   splat, zero, load, add, sub, mul, div, sqrt, min, max (the second
//   operand unless the first is less or greater: a NaN gives the second),
//   floor, magnitude; less, at_least, unordered, both, either, differ,
//   not_first_and, none_of, any, all, pick, only, same_bits, lowest,
//   highest, lane_bits (lane i as bit i);
//   splat_words, load_words, store_words, words_and, words_or,
//   words_not_first_and, shift_left<Bits>, at_least_zero, at_most
//   (unsigned), no_common_bits, truncate (the integer part, or -2^31 for a
//   NaN, an infinity or anything outside the 32-bit range);
//   CopyWords: the copies' own vectors of words, of whatever width copies
//   fastest (kWords, T, splat, load, store, recolour, load_reversed).
#ifndef QUENVARO_INTRINSICS_LANES
#error "a lanes kernel row names its lanes header (QUENVARO_INTRINSICS_LANES, cmake/KernelRows.cmake)"
#endif
#include QUENVARO_INTRINSICS_LANES

#include <cstdint>

#include "fill/kernel_builds.h"
#include "fill/kernel_colour_step.h"
#include "fill/kernel_row_walk.h"
#include "fill/kernel_table_walk.h"
#include "fill/strip_kernel.h"
#include "render/gradient.h"
#include "render/pack_pixel.h"

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {

QUENVARO_INTRINSICS_ENTRY_POINTS

namespace {

// One instance per shape, ends mode, reversal and byte order; the band
// rows are the job's switch, tested once per strip.
struct IntrinsicsKernel {
    template <Shape S, bool Repeat, bool Reverse, PixelOrder Order>
    QUENVARO_KERNEL_TARGET static void walk(const StripJob& job, std::int32_t x0,
                                            std::int32_t count)
    {
        if (S == Shape::linear && job.colour_table != nullptr && !job.copy_same_rows)
            walk_table_rows<Repeat, Reverse, Order>(job, x0, count);
        else if (job.band_rows)
            walk_rows<S, Repeat, Reverse, true, Order>(job, x0, count);
        else
            walk_rows<S, Repeat, Reverse, false, Order>(job, x0, count);
    }
};

// WordCopies CopyWords::kWords words at a time; the rest one by one.  Any
// alpha mask, so one function serves every order.  Each starts at a cache
// line: a loop of a few stores, over rows that stay in the cache, ran a
// fifth slower or faster with where the linker happened to place it
// (docs/speed.md).
#define QUENVARO_COPY_ALIGNED __attribute__((aligned(64)))
struct IntrinsicsCopies {
    using C = CopyWords;

    QUENVARO_KERNEL_TARGET QUENVARO_COPY_ALIGNED static void forward(std::uint32_t* to, const std::uint32_t* from,
                                               std::int32_t n, std::uint32_t alpha)
    {
        const C::T a = C::splat(alpha);
        std::int32_t i = 0;
        for (; i + C::kWords <= n; i += C::kWords)
            C::store(to + i, C::recolour(C::load(to + i), C::load(from + i), a));
        for (; i < n; ++i)
            to[i] = recolour(to[i], from[i], alpha);
    }

    // The words from[-i - kWords + 1] .. from[-i], all within what the copy
    // reads, turned round: lane j is from[-i-j].
    QUENVARO_KERNEL_TARGET QUENVARO_COPY_ALIGNED static void reversed(std::uint32_t* to, const std::uint32_t* from,
                                                std::int32_t n, std::uint32_t alpha)
    {
        const C::T a = C::splat(alpha);
        std::int32_t i = 0;
        for (; i + C::kWords <= n; i += C::kWords)
            C::store(to + i, C::recolour(C::load(to + i), C::load_reversed(from - i), a));
        for (; i < n; ++i)
            to[i] = recolour(to[i], from[-i], alpha);
    }

    QUENVARO_KERNEL_TARGET QUENVARO_COPY_ALIGNED static void constant(std::uint32_t* to, std::uint32_t colour,
                                                std::int32_t n, std::uint32_t alpha)
    {
        const C::T a = C::splat(alpha);
        const C::T painted = C::splat(colour);
        std::int32_t i = 0;
        for (; i + C::kWords <= n; i += C::kWords)
            C::store(to + i, C::recolour(C::load(to + i), painted, a));
        for (; i < n; ++i)
            to[i] = recolour(to[i], colour, alpha);
    }
};

}  // namespace

StripWalk strip_walk(WalkSwitches s)
{
    return pick_strip_walk<IntrinsicsKernel>(s);
}

const WordCopies copies{IntrinsicsCopies::forward, IntrinsicsCopies::reversed,
                        IntrinsicsCopies::constant};

QUENVARO_KERNEL_TARGET void hue_row(const double* hues, double softness, double cyan_shift,
                                    bool band_rows, int guess, std::uint32_t* words)
{
    GradientParams p{};
    p.softness = softness;
    p.cyan_shift = cyan_shift;
    const Constants k = constants_of(p);
    V e[kVectors];
    for (int i = 0; i < kVectors; ++i)
        e[i] = load(hues + kLanes * i);
    if (band_rows)
        colours<true, PixelOrder::bgra>(e, k, row_band_from(e, k, guess), words);
    else
        colours<false, PixelOrder::bgra>(e, k, -1, words);
}

}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro