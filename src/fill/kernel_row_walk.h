// The lanes kernel's walk down a strip: its column terms once, each row's
// term, raw positions, hue positions and band formed rows ahead of its
// colours, and the rows that repeat the one above copied.  Internal to the
// kernel's entry source (kernel_intrinsics.cpp).
#ifndef QUENVARO_FILL_KERNEL_ROW_WALK_H
#define QUENVARO_FILL_KERNEL_ROW_WALK_H

#include <cstdint>
#include <cstring>

#include "fill/kernel_builds.h"
#include "fill/kernel_colour_step.h"
#include "fill/strip_kernel.h"
#include "render/gradient.h"
#include "render/opacity.h"
#include "render/pack_pixel.h"

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {
namespace {

// Whether two rows' hue positions have the same bits (then their colours
// are the same: they are a function of the position's bits alone).
QUENVARO_LANE bool same_row_bits(const V* a, const V* b)
{
    bool same = true;
    for (int i = 0; i < kVectors; ++i)
        same = same & same_bits(a[i], b[i]);
    return same;
}

// The previous row's colours into `count` words of this one.
template <PixelOrder Order>
QUENVARO_LANE void copy_row(const std::uint32_t* above, std::uint32_t* line, std::int32_t count)
{
    if (count == kStripWidth) {
        for (int i = 0; i < kVectors; ++i) {
            std::uint32_t* w = line + kLanes * i;
            store_words(w, recolour_words<Order>(load_words(w), load_words(above + kLanes * i)));
        }
    } else {
        for (std::int32_t j = 0; j < count; ++j)
            line[j] = recolour(line[j], above[j], alpha_bits(Order));
    }
}

// The strip's column terms, as the render headers form them: the linear
// and radial shapes' one in `column`, the conic shape's two in `column`
// (along) and `across`.
template <Shape S>
QUENVARO_LANE void column_terms_of(const GradientParams& p, std::int32_t x0, V* column, V* across)
{
    alignas(64) double terms[kStripWidth], across_terms[kStripWidth];
    for (std::int32_t j = 0; j < kStripWidth; ++j) {
        const ShapeTerms c =
            shape_column_terms<S>(p, static_cast<double>(static_cast<std::int64_t>(x0) + j));
        terms[j] = c.along;
        across_terms[j] = c.across;
    }
    for (int i = 0; i < kVectors; ++i) {
        column[i] = load(terms + kLanes * i);
        across[i] = load(across_terms + kLanes * i);
    }
}

// Row y's terms (y may lie past the last row: they are then dropped): the
// conic shape's two, or the other shapes' one as `along`.
template <Shape S>
QUENVARO_LANE ShapeTerms row_term_of(const GradientParams& p, std::int64_t y)
{
    return shape_row_terms<S>(p, static_cast<double>(y));
}

// A row's raw positions from its terms.
template <Shape S>
QUENVARO_LANE void raws_of_row(const Constants& k, const V* column, const V* across,
                               ShapeTerms row_terms, V* t)
{
    if constexpr (S == Shape::conic) {
        for (int i = 0; i < kVectors; ++i)
            t[i] = conic_raw(column[i], across[i], row_terms);
    } else {
        const V row = splat(row_terms.along);
        for (int i = 0; i < kVectors; ++i)
            t[i] = raw<S>(column[i], row, k);
    }
}

// A row's hue positions from its raw positions, and its band (-1 when not
// asked or not one).
template <bool Repeat, bool Reverse, bool BandRows>
QUENVARO_LANE int hues_of_row(const Constants& k, const V* t, V* e, int guess)
{
    for (int i = 0; i < kVectors; ++i)
        e[i] = hue_of<Repeat, Reverse>(t[i], k);
    return BandRows ? row_band_from(e, k, guess) : -1;
}

template <Shape S, bool Repeat, bool Reverse, bool BandRows, PixelOrder Order>
QUENVARO_LANE void walk_rows(const StripJob& job, std::int32_t x0, std::int32_t count)
{
    const GradientParams p = job.p;
    const Constants k = constants_of(p);
    V column[kVectors], across[kVectors];
    column_terms_of<S>(p, x0, column, across);
    const bool blend = p.opacity != 100;

    const PixelBuffer b = job.buffer;

    // Each row's steps are spread over the rows before it: its term is
    // formed one row before its raw positions, its raw positions (the
    // roots, the divisions, the conic shape's arctangents) kAhead + 1 rows
    // ahead and its hue positions and band one row ahead.  Each step then
    // finds its operands ready instead of waiting on the long latencies of
    // the one before, and those overlap the colours of the row being
    // painted (faster on one core than forming a row's positions whole one
    // row ahead: docs/speed.md).  The conic shape's raw positions are a
    // long chain (a division, then the polynomial), so it keeps more rows of
    // them in hand.
    constexpr int kAhead = S == Shape::conic ? 3 : 1;
    V e[kVectors], raws[kAhead][kVectors];
    const std::int64_t y0 = job.first_row;
    raws_of_row<S>(k, column, across, row_term_of<S>(p, y0), raws[0]);
    int band = hues_of_row<Repeat, Reverse, BandRows>(k, raws[0], e, -1);
    bool copy = false;  // the row is a copy of the one above
    // raws[i] holds row y + 1 + i's, for the row y being painted, counted
    // from `next`, the slot of row y + 1.
    for (int i = 0; i < kAhead; ++i)
        raws_of_row<S>(k, column, across, row_term_of<S>(p, y0 + 1 + i), raws[i]);
    int next = 0;
    ShapeTerms term_ahead = row_term_of<S>(p, y0 + 1 + kAhead);
    std::uint32_t* line = b.pixels + job.first_row * b.stride + x0;
    const std::intptr_t ahead = kPrefetchRows * b.stride * 4;
    for (std::int32_t y = job.first_row; y < b.rows; ++y, line += b.stride) {
        prefetch_strip_row(line, ahead);
        V e_next[kVectors] = {};
        int band_next = -1;
        bool copy_next = false;
        if (y + 1 < b.rows) {
            band_next = hues_of_row<Repeat, Reverse, BandRows>(k, raws[next], e_next, band);
            copy_next = job.copy_same_rows && same_row_bits(e, e_next);
        }
        // The slot row y + 1 leaves takes row y + 1 + kAhead's.
        raws_of_row<S>(k, column, across, term_ahead, raws[next]);
        next = next + 1 == kAhead ? 0 : next + 1;
        term_ahead = row_term_of<S>(p, std::int64_t{y} + 2 + kAhead);
        if (copy) {
            copy_row<Order>(line - b.stride, line, count);
        } else if (count == kStripWidth && !blend) {
            colours<BandRows, Order>(e, k, band, line);
        } else {
            // Painted into a copy: the lanes past the buffer's last column
            // are dropped, and under an opacity the copy is laid over the
            // words.
            std::uint32_t words[kStripWidth] = {};
            std::memcpy(words, line, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
            colours<BandRows, Order>(e, k, band, words);
            if (blend)
                blend_words(line, words, count, p.opacity);
            else
                std::memcpy(line, words, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
        }
        for (int i = 0; i < kVectors; ++i)
            e[i] = e_next[i];
        band = band_next;
        copy = copy_next;
    }
}

}  // namespace
}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro

#endif
