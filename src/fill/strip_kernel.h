// The fast walk's kernel: one strip of adjacent columns, walked down from
// row 0 with the strip's columns in the vector lanes.
//
// Internal to the fill.  Each translation unit that includes it instantiates
// the kernel for the instruction set it is compiled for (or that a target
// attribute names); the arithmetic is the render headers', term for term, so
// every instantiation paints the same bits as the plain walk.
#ifndef QUENVARO_FILL_STRIP_KERNEL_H
#define QUENVARO_FILL_STRIP_KERNEL_H

#include <cstdint>
#include <type_traits>

#include "fill/kernel_builds.h"
#include "fill/pixel_buffer.h"
#include "render/gradient.h"
#include "render/gradient_params.h"
#include "render/hue.h"
#include "render/opacity.h"
#include "render/pack_pixel.h"

namespace quenvaro {

// Rows ahead of the walk that a strip's words are asked for.  Down a column
// each row is a new cache line and, past 1024 columns, a new page, which the
// hardware prefetchers do not follow; without this a large frame on one
// core paints markedly slower than a small one that sits in L1.
constexpr std::int32_t kPrefetchRows = 8;

// Asks for the strip's words `ahead` bytes below `line` (kPrefetchRows
// rows), to be written.  A prefetch never faults, so it may reach past the
// last row; the address is formed as an integer for the same reason.
inline void prefetch_strip_row(const std::uint32_t* line, std::intptr_t ahead)
{
    const std::intptr_t here = reinterpret_cast<std::intptr_t>(line);
    __builtin_prefetch(reinterpret_cast<const void*>(here + ahead), 1);
    __builtin_prefetch(reinterpret_cast<const void*>(here + ahead + 4 * (kStripWidth - 1)), 1);
}

// On a kernel's entry points: the row's instruction set where a target
// attribute names it (QUENVARO_KERNEL_ISA, cmake/KernelRows.cmake), nothing
// where the file's flags do.
#ifdef QUENVARO_KERNEL_ISA
#define QUENVARO_KERNEL_TARGET __attribute__((target(QUENVARO_KERNEL_ISA)))
#else
#define QUENVARO_KERNEL_TARGET
#endif

// On the lanes kernel's operations (the lanes headers) and steps: inlined
// into the row's entry points, with its instruction set.
#define QUENVARO_LANE QUENVARO_KERNEL_TARGET __attribute__((always_inline)) inline

// Inlined into each build's entry point, so that it takes that build's
// instruction set.
#if defined(__GNUC__)
#define QUENVARO_ALWAYS_INLINE inline __attribute__((always_inline))
#define QUENVARO_LAMBDA_ALWAYS_INLINE __attribute__((always_inline))
#else
#define QUENVARO_ALWAYS_INLINE inline
#define QUENVARO_LAMBDA_ALWAYS_INLINE
#endif

// Paints `count` (1..kStripWidth) columns from x0 down the job's rows.  S,
// Repeat and Reverse are the call's shape, ends mode and reversal made
// constants, and Order the buffer's byte order, so the body has no branch
// but the loops and the opacity's.  The column terms are formed once per
// strip and the row terms once per row, each by the render headers' own
// functions; lanes past `count` are computed but not stored.
template <Shape S, bool Repeat, bool Reverse, PixelOrder Order, class Floor>
QUENVARO_ALWAYS_INLINE void walk_strip(const StripJob& job, std::int32_t x0, std::int32_t count)
{
    const GradientParams p = job.p;
    // The linear and radial shapes' one column term, or the conic shape's
    // two.
    double column[kStripWidth], column_across[kStripWidth];
    for (std::int32_t j = 0; j < kStripWidth; ++j) {
        const ShapeTerms c =
            shape_column_terms<S>(p, static_cast<double>(static_cast<std::int64_t>(x0) + j));
        column[j] = c.along;
        column_across[j] = c.across;
    }
    const double divisor = linear_divisor(p);
    const bool blend = p.opacity != 100;

    // One pixel from its column's terms and its row's.
    const auto paint = [&](auto blending, std::uint32_t& word, double column_term,
                           double column_across, ShapeTerms row) {
        const double t = shape_raw_from_terms<S>(ShapeTerms{column_term, column_across}, row, divisor);
        const double e = hue_from_raw_with(t, p.scale, Repeat, Reverse, p.hue_offset, Floor{});
        const std::uint32_t painted = pack_pixel<Order>(word, hue_to_rgb(e, p.softness, p.cyan_shift));
        word = decltype(blending)::value ? blend_word(word, painted, p.opacity) : painted;
    };
    // The row's words, with the opacity's choice made once per row.
    // Inlined, so that the loops vectorise in the walk's own body.
    const auto paint_row = [&](auto blending, std::uint32_t* line,
                               ShapeTerms row) QUENVARO_LAMBDA_ALWAYS_INLINE {
        // The lanes are independent.  Marking the loops simd also lets GCC
        // if-convert the many-way picks of hue_to_rgb (it otherwise stops at
        // four-way ones).
        if (count == kStripWidth) {
#pragma omp simd
            for (std::int32_t j = 0; j < kStripWidth; ++j)
                paint(blending, line[j], column[j], column_across[j], row);
        } else {
#pragma omp simd
            for (std::int32_t j = 0; j < count; ++j)
                paint(blending, line[j], column[j], column_across[j], row);
        }
    };

    const PixelBuffer b = job.buffer;  // a copy, like p
    std::uint32_t* line = b.pixels + job.first_row * b.stride + x0;
    const std::intptr_t ahead = kPrefetchRows * b.stride * 4;
    for (std::int32_t y = job.first_row; y < b.rows; ++y, line += b.stride) {
        prefetch_strip_row(line, ahead);
        const ShapeTerms row = shape_row_terms<S>(p, static_cast<double>(y));
        if (blend)
            paint_row(std::true_type{}, line, row);
        else
            paint_row(std::false_type{}, line, row);
    }
}

// The portable copies (WordCopies), inlined into each build's entry points
// like the walk: loops the compiler vectorises for the build's instruction
// set.  recolour is the one definition of a copied word.
QUENVARO_ALWAYS_INLINE void copy_words_forward(std::uint32_t* __restrict to,
                                               const std::uint32_t* __restrict from,
                                               std::int32_t n, std::uint32_t alpha)
{
    for (std::int32_t i = 0; i < n; ++i)
        to[i] = recolour(to[i], from[i], alpha);
}

QUENVARO_ALWAYS_INLINE void copy_words_reversed(std::uint32_t* __restrict to,
                                                const std::uint32_t* __restrict from,
                                                std::int32_t n, std::uint32_t alpha)
{
    for (std::int32_t i = 0; i < n; ++i)
        to[i] = recolour(to[i], from[-i], alpha);
}

QUENVARO_ALWAYS_INLINE void copy_words_constant(std::uint32_t* to, std::uint32_t colour,
                                                std::int32_t n, std::uint32_t alpha)
{
    for (std::int32_t i = 0; i < n; ++i)
        to[i] = recolour(to[i], colour, alpha);
}

// A build's WordCopies from its kernel's entry points copy_forward,
// copy_reversed and copy_constant.
template <class Kernel>
constexpr WordCopies word_copies_of()
{
    return WordCopies{&Kernel::copy_forward, &Kernel::copy_reversed, &Kernel::copy_constant};
}

// visit(the switch as a std::integral_constant), as with_shape and
// with_order do for theirs.
template <class Visit>
decltype(auto) with_switch(bool on, Visit&& visit)
{
    if (on)
        return visit(std::true_type{});
    return visit(std::false_type{});
}

// The instance of Kernel::walk for a call's shape, ends mode, reversal and
// byte order, each made a constant by its own dispatch.
template <class Kernel>
StripWalk pick_strip_walk(WalkSwitches s)
{
    return with_order(s.order, [&](auto order) {
        return with_shape(s.shape, [&](auto shape) {
            return with_switch(s.repeat, [&](auto repeat) {
                return with_switch(s.reverse, [&](auto reverse) -> StripWalk {
                    return &Kernel::template walk<decltype(shape)::value, decltype(repeat)::value,
                                                  decltype(reverse)::value,
                                                  decltype(order)::value>;
                });
            });
        });
    });
}

}  // namespace quenvaro

#endif
