// The lanes kernel's walk of a linear strip through the call's colour
// table: each pixel's cell from the reciprocal of the divisor, its colour
// loaded where the cell is certain.  Internal to the kernel's entry source
// (kernel_intrinsics.cpp).
#ifndef QUENVARO_FILL_KERNEL_TABLE_WALK_H
#define QUENVARO_FILL_KERNEL_TABLE_WALK_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fill/colour_table.h"
#include "fill/kernel_builds.h"
#include "fill/kernel_colour_step.h"
#include "fill/kernel_row_walk.h"
#include "fill/strip_kernel.h"
#include "render/gradient.h"

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {
namespace {

// A linear strip's colours from the call's colour table (colour_table.h),
// where each pixel's cell is known without its exact hue position.
//
// The raw position t = sum / divisor is replaced by near = sum * (1 /
// divisor), off by at most 4 units of 2^-53 of |near| (one rounding of the
// reciprocal, one of the product, one of the quotient); hue_from_raw_with's
// steps from there move the hue position, on the circle of [0, 1), by at
// most |scale| times that, plus one rounding of each of its six sums and
// products, each no larger than M = 2 + |scale| (|near| + 1) + |offset|:
// in all less than 2^-48 M (the wraps, v - floor(v) and h - floor(h), are
// exact; the saturating steps move nothing further).  The walk takes a
// slack of 2^-46 M: where the near hue position lies further than that from
// both edges of its cell, so does the exact one, which is then in the same
// cell (the cells' edges include 0 and 1, so it is not 1 either), and a
// certain cell's colour is hue_to_rgb's of the exact position.  A vector
// of which any lane is not both are computed as the other walks do, division
// included.  A NaN or an infinity anywhere fails the comparisons.
struct TableConstants {
    V reciprocal;    // 1 / divisor
    V slack_base;    // 2^-46 (2 + |scale| + |offset|), in cells
    V slack_per_t;   // 2^-46 |scale|, in cells
    const std::uint32_t* entries;
};

QUENVARO_LANE TableConstants table_constants_of(const GradientParams& p,
                                                const std::uint32_t* entries)
{
    constexpr double kSlack = 0x1p-46 * kColourCells;  // a power of two: exact
    TableConstants t;
    t.reciprocal = splat(1.0 / linear_divisor(p));
    t.slack_base = splat(kSlack * (2.0 + std::fabs(p.scale) + std::fabs(p.hue_offset)));
    t.slack_per_t = splat(kSlack * std::fabs(p.scale));
    t.entries = entries;
    return t;
}

// The vectors of a row that table_row could not take from the table (bits
// of `redo`), computed as the other walks compute them.  Out of line, so
// that the table's loop keeps its registers.
template <bool Repeat, bool Reverse, PixelOrder Order>
QUENVARO_KERNEL_TARGET __attribute__((noinline)) void compute_vectors(
    unsigned redo, const V* column, double row_term, const Constants& k, std::uint32_t* words)
{
    const V row = splat(row_term);
    for (int i = 0; i < kVectors; ++i)
        if ((redo >> i & 1u) != 0)
            colours_of<false, Order>(hue_of<Repeat, Reverse>(raw<Shape::linear>(column[i], row, k), k), k,
                                     words + kLanes * i);
}

// A row's cells: e * kColourCells is exact (a power of two), its integer
// part the cell and its fraction the place in the cell; e = 1 gives
// kColourCells, a NaN -2^31, which the unsigned minimum takes to
// kColourCells too, an entry never certain.  Bit i of `unclear` is set
// where a lane of vector i lies within the slack of its cell's edges.
struct RowCells {
    alignas(64) std::uint32_t cell[kStripWidth];
    unsigned unclear;
};

template <bool Repeat, bool Reverse>
QUENVARO_LANE void cells_of_row(const V* column, double row_term, const Constants& k,
                                const TableConstants& t, RowCells& r)
{
    const V row = splat(row_term);
    const V cells = splat(static_cast<double>(kColourCells));
    const V one = splat(1.0);
    const W last = splat_words(kColourCells);
    r.unclear = 0;
    for (int i = 0; i < kVectors; ++i) {
        const V near = mul(add(column[i], row), t.reciprocal);
        const V place = mul(hue_of<Repeat, Reverse>(near, k), cells);
        const V within = sub(place, floor(place));
        const V slack = add(t.slack_base, mul(t.slack_per_t, magnitude(near)));
        const M clear = both(less(slack, within), less(within, sub(one, slack)));
        r.unclear |= (all(clear) ? 0u : 1u) << i;
        store_words(r.cell + kLanes * i, at_most(truncate(place), last));
    }
}

// A row's words from its cells: every vector stored from the table first
// (under its words' alpha), then those with a lane that may not take it
// painted over.  A load per lane rather than a gather: measured faster on
// the CPUs whose gathers are microcoded.
template <bool Repeat, bool Reverse, PixelOrder Order>
QUENVARO_LANE void table_row(const RowCells& r, const V* column, double row_term,
                             const Constants& k, const TableConstants& t, std::uint32_t* words)
{
    const W alpha = splat_words(alpha_bits(Order));
    unsigned redo = r.unclear;
    for (int i = 0; i < kVectors; ++i) {
        const std::uint32_t* at = r.cell + kLanes * i;
        alignas(32) std::uint32_t looked_up[kLanes];
        for (int j = 0; j < kLanes; ++j)
            looked_up[j] = t.entries[at[j]];
        const W entry = load_words(looked_up);
        std::uint32_t* w = words + kLanes * i;
        store_words(w, recolour_words<Order>(load_words(w), entry));
        redo |= (no_common_bits(entry, alpha) ? 0u : 1u) << i;
    }
    if (redo != 0)
        compute_vectors<Repeat, Reverse, Order>(redo, column, row_term, k, words);
}

// A linear strip through table_row, each row's cells formed a row ahead
// (so that the loads of a row do not wait on its positions).
template <bool Repeat, bool Reverse, PixelOrder Order>
QUENVARO_LANE void walk_table_rows(const StripJob& job, std::int32_t x0, std::int32_t count)
{
    const GradientParams p = job.p;
    const Constants k = constants_of(p);
    const TableConstants t = table_constants_of(p, job.colour_table);
    V column[kVectors], unused[kVectors];
    column_terms_of<Shape::linear>(p, x0, column, unused);
    const PixelBuffer b = job.buffer;
    std::uint32_t* line = b.pixels + job.first_row * b.stride + x0;
    const std::intptr_t ahead = kPrefetchRows * b.stride * 4;
    RowCells cells[2];
    double row = row_term_of<Shape::linear>(p, job.first_row).along;
    cells_of_row<Repeat, Reverse>(column, row, k, t, cells[0]);
    for (std::int32_t y = job.first_row; y < b.rows; ++y, line += b.stride) {
        prefetch_strip_row(line, ahead);
        const RowCells& now = cells[(y - job.first_row) & 1];
        const double next_row = row_term_of<Shape::linear>(p, std::int64_t{y} + 1).along;
        cells_of_row<Repeat, Reverse>(column, next_row, k, t, cells[(y - job.first_row + 1) & 1]);
        if (count == kStripWidth) {
            table_row<Repeat, Reverse, Order>(now, column, row, k, t, line);
        } else {
            std::uint32_t words[kStripWidth] = {};
            std::memcpy(words, line, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
            table_row<Repeat, Reverse, Order>(now, column, row, k, t, words);
            std::memcpy(line, words, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
        }
        row = next_row;
    }
}

}  // namespace
}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro

#endif
