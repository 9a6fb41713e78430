// The intrinsics kernel: for x86-64 CPUs with AVX2 or AVX-512, written with
// intrinsics so that no compiler's vectoriser decides its speed.  One
// source over two sets of lane operations (QUENVARO_INTRINSICS_LANES):
// compiled as the row avx2 (intrinsics_lanes_avx2.h: four lanes, a target
// attribute naming AVX2), as the row avx512 (intrinsics_lanes_avx512.h:
// eight lanes and mask registers, a target attribute naming AVX-512 F, DQ,
// VL and BW) and, with QUENVARO_NATIVE, as the row native (-march=native:
// the widest lanes the building machine has, scheduled and surrounded by
// code for it).  Same walk as strip_kernel.h (a strip of kStripWidth
// columns down the rows, whole vectors a row), same bits as the plain walk;
// only the order in which the work is picked and skipped differs:
// - a row's term, raw positions, hue positions and colours are formed in
//   successive rows' turns, so that no step waits on the one before;
// - each channel picks its ramp's operands first and evaluates the curve
//   once; green and blue, never on a ramp at the same hue position, share
//   one curve;
// - the band tests are made once per lane and serve all three channels;
// - with band rows on (calls whose strip rows span little of the cycle), a
//   row whose smallest and largest hue positions fall in the same band is
//   painted with that band's formulas alone (a row first tries the band of
//   the row above, two comparisons a vector), and in the rows that mix
//   bands, the vectors that need no red ramp, no green-blue ramp or no
//   shifted ramp (the one with the division) skip it; with band rows off
//   (every row mixes bands) every lane is painted without a branch;
// - with the call's colour table (asked for; linear calls), each pixel's
//   cell is found from a multiplication by the divisor's reciprocal where
//   that is proven to give the exact position's cell, and a certain cell's
//   colour is loaded; the other vectors are computed as above.
//
// Every lane operation is the IEEE operation of the scalar expression it
// stands for (the lane headers say so of each); where an expression is
// rewritten, the comment beside it says why the rewrite is an identity for
// every double.  Nothing is fused: no FMA intrinsic is called, and
// -ffp-contract=off forbids the compiler to fuse (AVX-512 implies FMA).
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fill/colour_table.h"
#include "fill/kernel_builds.h"
#include "fill/strip_kernel.h"
#include "render/gradient.h"
#include "render/hue.h"
#include "render/pack_pixel.h"

#if !defined(QUENVARO_KERNEL_ISA) && !defined(__AVX2__)
#error "the intrinsics kernel needs AVX2: a target attribute, or a machine that has it"
#endif

// The lanes: the row's (cmake/KernelRows.cmake), or the building machine's
// widest.
#ifndef QUENVARO_INTRINSICS_LANES
#if defined(__AVX512F__) && defined(__AVX512DQ__) && defined(__AVX512VL__) && defined(__AVX512BW__)
#define QUENVARO_INTRINSICS_LANES "fill/intrinsics_lanes_avx512.h"
#else
#define QUENVARO_INTRINSICS_LANES "fill/intrinsics_lanes_avx2.h"
#endif
#endif

#define QUENVARO_LANE QUENVARO_KERNEL_TARGET __attribute__((always_inline)) inline

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {

QUENVARO_INTRINSICS_ENTRY_POINTS

namespace {

#include QUENVARO_INTRINSICS_LANES

static_assert(kStripWidth % kLanes == 0, "a strip's row is whole vectors");
constexpr int kVectors = kStripWidth / kLanes;

// The bands of colours_in_band, numbered as kBandOfTests numbers them:
// 2 * level + (e < cyan).
constexpr int kBands = 10;

// The call's numbers, broadcast once per strip.
struct Constants {
    V scale, hue_offset;
    V divisor;          // linear only
    V softness;         // c
    V one_minus_c;      // 1.0 - c, formed once: the same operation on the same operands
    bool straight;      // c = 1 and |k| <= 1/8: the curve is its argument (blend_ramp_of)
    V cyan;             // 0.5 - k, as hue_to_rgb forms it
    V k;
    V sixth_minus_k;    // kSixth - k: the shifted divisor before the cyan point
    V k_plus_sixth;     // k + kSixth: after it
    // The band limits 1/6, 1/3, 2/3 and 5/6 in lanes 0 to 3, and the cyan
    // point in any lanes past them: one comparison makes a row's band tests.
    V limits;
    // Each band's positions as an interval [band_low, band_high) between two
    // neighbouring limits (or an infinity): see in_band.
    double band_low[kBands], band_high[kBands];
};

// The raw position, lane by lane, from the pixel's two terms:
// radial_from_terms or linear_from_terms.
template <Shape S>
QUENVARO_LANE V raw(V column, V row, const Constants& k)
{
    const V sum = add(column, row);
    return S == Shape::radial ? sqrt(sum) : div(sum, k.divisor);
}

// hue_from_raw_with, lane by lane.
template <bool Repeat, bool Reverse>
QUENVARO_LANE V hue_of(V t, const Constants& k)
{
    const V half = splat(0.5);
    V v = add(half, mul(sub(t, half), k.scale));
    if (Repeat) {
        v = sub(v, floor(v));
    } else {
        // vmaxpd(v, 0) is v > 0 ? v : 0 and vminpd(v, 1) is v < 1 ? v : 1,
        // by their definition (the second operand when the comparison is
        // false, a NaN included): the saturating selects as written.
        v = max(v, zero());
        v = min(v, splat(1.0));
    }
    const V h = Reverse ? add(sub(splat(1.0), v), k.hue_offset)
                        : sub(v, k.hue_offset);
    return sub(h, floor(h));
}

// blend_ramp with the same grouping: (3 - 2u) * (((1 - c) * u) * u) + c * u.
//
// With c = 1 the curve is (3 - 2u) * ((0 * u) * u) + u: for a finite u the
// product is a zero and the sum u itself, but for u = -0, where it is +0
// (255 * s and 1 - s then differ only in the sign of a zero, and both
// truncate to the same byte).  Every ramp argument is finite or a NaN when
// |k| <= 1/8 (the shifted divisors are at least 1/24), and a NaN gives a
// NaN either way; so with `straight` the curve is skipped.
QUENVARO_LANE V blend_ramp_of(V u, const Constants& k)
{
    if (k.straight)
        return u;
    const V smooth = sub(splat(3.0), mul(splat(2.0), u));
    const V square = mul(mul(k.one_minus_c, u), u);
    return add(mul(smooth, square), mul(k.softness, u));
}

// ramp_value: falling ? 255 * (1 - s) : 255 * s, written 255 * (falling ?
// 1 - s : s).  The same multiplication of the same operands either way.
QUENVARO_LANE V ramp_of(V u, M falling, const Constants& k)
{
    const V s = blend_ramp_of(u, k);
    return mul(splat(255.0), pick(falling, sub(splat(1.0), s), s));
}

// ramp4 for a row whose lanes all rise or all fall.
template <bool Falling>
QUENVARO_LANE V ramp_fixed(V u, const Constants& k)
{
    const V s = blend_ramp_of(u, k);
    return mul(splat(255.0), Falling ? sub(splat(1.0), s) : s);
}

// channel_byte per lane: vminpd(255, v) is 255 < v ? 255 : v, so a NaN stays
// a NaN and everything at or above 255 becomes 255; the truncating
// conversion then gives the integer part, or -2^31 for a NaN, an infinity
// or anything out of range; the maximum with 0 clears every negative
// result.  channel_byte gives 0 for a NaN and for every v below 1 (which
// truncate to 0 or below), the integer part up to 254, and 255 from 255 on:
// the same in every case.
QUENVARO_LANE W channel_bytes(V v)
{
    return at_least_zero(truncate(min(splat(255.0), v)));
}

// The one place the channels meet the word: red, green and blue (0..255)
// at the bit positions below, under the old word's alpha byte.  pack_pixel
// for a vector's pixels.
template <PixelOrder Order>
QUENVARO_LANE W pack_words(W old, W red, W green, W blue)
{
    constexpr ChannelShifts s = channel_shifts(Order);
    const W alpha = words_and(old, splat_words(alpha_bits(Order)));
    const W colour = words_or(words_or(shift_left<s.red>(red), shift_left<s.green>(green)),
                              shift_left<s.blue>(blue));
    return words_or(alpha, colour);
}

// A vector's words given the colour bits of as many painted ones, under
// their own alpha (pack_words's byte positions).
template <PixelOrder Order>
QUENVARO_LANE W recolour_words(W old, W painted)
{
    const W alpha = splat_words(alpha_bits(Order));
    return words_or(words_and(old, alpha), words_not_first_and(alpha, painted));
}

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

// A vector's channels into its pixels' words, under each word's own alpha.
template <PixelOrder Order>
QUENVARO_LANE void store_colours(std::uint32_t* words, V red, V green, V blue)
{
    store_words(words, pack_words<Order>(load_words(words), channel_bytes(red),
                                         channel_bytes(green), channel_bytes(blue)));
}

// hue_to_rgb for a vector, every lane on its own.
//
// With the tests a: e < 1/6, b: e < 1/3, c: e < 2/3, d: e < 5/6 (each lane
// that passes one passes the next; a NaN passes none) and q: e < cyan,
// hue_to_rgb's selects reduce to:
//   red   on its ramp where (b and not a) or (d and not c), else 0 where
//         c and not b, else 255;
//   green on its ramp where a or (c and not q), else 255 where q, else 0;
//   blue  on its ramp where not b and (q or not d), else 0 where b, else 255;
// green's and blue's ramp lanes never meet (green's lie below 2/3, and below
// 1/3 unless q fails; blue's at or above 1/3, and at or above 5/6 unless q
// holds), so one curve serves both: its argument is the shifted one on
// green's lanes past 1/6 and on blue's before the cyan point, 6(e - 0) on
// green's below 1/6 and 6(e - 5/6) on blue's past it, and it falls on
// green's lanes past 1/6 and blue's past the cyan point.
template <bool Skip, PixelOrder Order>
QUENVARO_LANE void colours_of(V e, const Constants& k, std::uint32_t* words)
{
    const V v255 = splat(255.0);
    const M a = less(e, splat(kSixth));
    const M b = less(e, splat(kThird));
    const M c = less(e, splat(kTwoThirds));
    const M d = less(e, splat(kFiveSixths));
    const M q = less(e, k.cyan);
    // With the tests nested, "b and not a" is b xor a.
    const M red_on = either(differ(b, a), differ(d, c));
    const M green_on = either(a, not_first_and(q, c));
    const M blue_on = not_first_and(b, either(q, none_of(d)));
    const M shifted = either(not_first_and(q, not_first_and(a, c)), not_first_and(b, q));
    const V red_flat = only(none_of(not_first_and(b, c)), v255);
    const V green_flat = only(q, v255);
    const V blue_flat = only(none_of(b), v255);
    V red = red_flat, green = green_flat, blue = blue_flat;
    // With Skip, the ramps and the division that no lane of the vector
    // needs are skipped: worth it where rows rarely mix bands, so the
    // branches are foreseen; where every row mixes them they would not be.
    if (!Skip || any(red_on)) {
        // red_falling ? 6(e - 1/6) : 6(e - 2/3), the subtrahend picked
        // first: the same subtraction and product either way.
        const V u = mul(splat(6.0), sub(e, pick(b, splat(kSixth), splat(kTwoThirds))));
        red = pick(red_on, ramp_of(u, b, k), red_flat);
    }
    if (!Skip || any(either(green_on, blue_on))) {
        // 6.0 * e is written 6.0 * (e - 0.0): e - (+0) is e for every
        // double, -0 and NaN included.
        V u = mul(splat(6.0), sub(e, pick(a, zero(), splat(kFiveSixths))));
        if (!Skip || any(shifted)) {
            // hue_to_rgb's numerator (before ? (e - 1/3) * 6 * (1/6) :
            // (e - 0.5 + k) * 6 * (1/6)) with the difference picked
            // before the two shared products, and its divisor.
            const V diff = pick(q, sub(e, splat(kThird)), add(sub(e, splat(0.5)), k.k));
            const V numerator = mul(mul(diff, splat(6.0)), splat(kSixth));
            const V shifted_u = div(numerator, pick(q, k.sixth_minus_k, k.k_plus_sixth));
            u = pick(shifted, shifted_u, u);
        }
        const M falling = either(not_first_and(a, green_on), not_first_and(q, blue_on));
        const V ramp = ramp_of(u, falling, k);
        green = pick(green_on, ramp, green_flat);
        blue = pick(blue_on, ramp, blue_flat);
    }
    store_colours<Order>(words, red, green, blue);
}

template <bool Skip, PixelOrder Order>
QUENVARO_LANE void colours_general(const V* e, const Constants& k, std::uint32_t* words)
{
    for (int i = 0; i < kVectors; ++i)
        colours_of<Skip, Order>(e[i], k, words + kLanes * i);
}

// A flat channel is 0 or 255 in every lane: its byte is known, and
// channel_byte(0.0) is 0 and channel_byte(255.0) is 255.
QUENVARO_LANE W flat(bool full)
{
    return splat_words(full ? 255u : 0u);
}

// hue_to_rgb for a row whose every lane lies in one band: Level is how many
// of the tests a, b, c, d fail (0 below 1/6 .. 4 from 5/6 on), Q whether e
// lies before the cyan point.  The same formulas as colours_general with
// the masks known.
template <int Level, bool Q, PixelOrder Order>
QUENVARO_LANE void colours_in_band(const V* e, const Constants& k, std::uint32_t* words)
{
    constexpr bool a = Level < 1, b = Level < 2, c = Level < 3, d = Level < 4;
    constexpr bool red_on = (b && !a) || (d && !c);
    constexpr bool green_on = a || (c && !Q);
    constexpr bool blue_on = !b && (Q || !d);
    constexpr bool shifted = (!Q && !a && c) || (!b && Q);
    for (int i = 0; i < kVectors; ++i) {
        W red, green, blue;
        if constexpr (red_on) {
            const V u = mul(splat(6.0), sub(e[i], splat(b ? kSixth : kTwoThirds)));
            red = channel_bytes(ramp_fixed<b>(u, k));
        } else {
            red = flat(!(c && !b));
        }
        if constexpr (green_on || blue_on) {
            V u;
            if constexpr (shifted) {
                const V diff = Q ? sub(e[i], splat(kThird))
                                 : add(sub(e[i], splat(0.5)), k.k);
                const V numerator = mul(mul(diff, splat(6.0)), splat(kSixth));
                u = div(numerator, Q ? k.sixth_minus_k : k.k_plus_sixth);
            } else {
                u = mul(splat(6.0), sub(e[i], a ? zero() : splat(kFiveSixths)));
            }
            constexpr bool falling = (green_on && !a) || (blue_on && !Q);
            const W ramp = channel_bytes(ramp_fixed<falling>(u, k));
            green = green_on ? ramp : flat(Q);
            blue = blue_on ? ramp : flat(!b);
        } else {
            green = flat(Q);
            blue = flat(!b);
        }
        std::uint32_t* w = words + kLanes * i;
        store_words(w, pack_words<Order>(load_words(w), red, green, blue));
    }
}

// The band tests' answers (hue_band_tests) as colours_in_band numbers
// them: the tests e < 1/6, 1/3, 2/3, 5/6 are bits 0-3 (nested, so the mask
// is 0, 8, 12, 14 or 15 and the level its missing low bits) and e < cyan
// bit 4.  -1 for the masks that nested tests cannot give.
constexpr std::int8_t kBandOfTests[32] = {
    8, -1, -1, -1, -1, -1, -1, -1, 6, -1, -1, -1, 4, -1, 2, 0,
    9, -1, -1, -1, -1, -1, -1, -1, 7, -1, -1, -1, 5, -1, 3, 1,
};

// hue_band_tests of a vector whose lanes are all x: bits 0 to 3 from the
// four limits' lanes, bit 4 from the cyan point's (the fifth lane's, or a
// comparison of its own).
QUENVARO_LANE unsigned band_tests_of(V x, const Constants& k)
{
    const unsigned t = lane_bits(less(x, k.limits));
    if (kLanes > 4)
        return t & 0x1Fu;
    return t | (lane_bits(less(x, k.cyan)) & 1u) << 4;
}

// The band every lane of the row lies in, or -1: when no lane is a NaN, every
// lane lies between the smallest and the largest, so it answers each
// strict less-than as both of them do when they agree.
QUENVARO_LANE int row_band(const V* e, const Constants& k)
{
    V lo = e[0], hi = e[0];
    M nan = unordered(e[0], e[0]);
    for (int i = 1; i < kVectors; ++i) {
        nan = either(nan, unordered(e[i], e[i]));
        lo = min(lo, e[i]);
        hi = max(hi, e[i]);
    }
    if (any(nan))
        return -1;
    const unsigned lo_tests = band_tests_of(lowest(lo), k);
    const unsigned hi_tests = band_tests_of(highest(hi), k);
    return lo_tests == hi_tests ? kBandOfTests[lo_tests] : -1;
}

// Whether every lane of the row lies in band `band`'s interval: then each
// of the five limits lies at or below every lane or above every lane (the
// interval's ends are neighbouring limits), so every lane answers the band
// tests as the band does.  A NaN fails both comparisons.  Cheaper than
// row_band, and a row mostly lies in the band of the row above.
QUENVARO_LANE bool in_band(const V* e, const Constants& k, int band)
{
    const V low = splat(k.band_low[band]);
    const V high = splat(k.band_high[band]);
    M inside = both(at_least(e[0], low), less(e[0], high));
    for (int i = 1; i < kVectors; ++i)
        inside = both(inside, both(at_least(e[i], low), less(e[i], high)));
    return all(inside);
}

// row_band, where `guess` (a band, or -1) is tried first.
QUENVARO_LANE int row_band_from(const V* e, const Constants& k, int guess)
{
    return guess >= 0 && in_band(e, k, guess) ? guess : row_band(e, k);
}

// The row's colours into its kStripWidth words; band is row_band's answer,
// or -1 for a row painted lane by lane.
template <bool BandRows, PixelOrder Order>
QUENVARO_LANE void colours(const V* e, const Constants& k, int band, std::uint32_t* words)
{
    switch (band) {
    case 0: colours_in_band<0, false, Order>(e, k, words); return;
    case 1: colours_in_band<0, true, Order>(e, k, words); return;
    case 2: colours_in_band<1, false, Order>(e, k, words); return;
    case 3: colours_in_band<1, true, Order>(e, k, words); return;
    case 4: colours_in_band<2, false, Order>(e, k, words); return;
    case 5: colours_in_band<2, true, Order>(e, k, words); return;
    case 6: colours_in_band<3, false, Order>(e, k, words); return;
    case 7: colours_in_band<3, true, Order>(e, k, words); return;
    case 8: colours_in_band<4, false, Order>(e, k, words); return;
    case 9: colours_in_band<4, true, Order>(e, k, words); return;
    default: colours_general<BandRows, Order>(e, k, words); return;
    }
}

QUENVARO_LANE Constants constants_of(const GradientParams& p)
{
    Constants k;
    k.scale = splat(p.scale);
    k.hue_offset = splat(p.hue_offset);
    k.divisor = splat(linear_divisor(p));
    k.softness = splat(p.softness);
    k.one_minus_c = splat(1.0 - p.softness);
    k.straight = p.softness == 1.0 && std::fabs(p.cyan_shift) <= 0.125;
    k.cyan = splat(0.5 - p.cyan_shift);
    k.k = splat(p.cyan_shift);
    k.sixth_minus_k = splat(kSixth - p.cyan_shift);
    k.k_plus_sixth = splat(p.cyan_shift + kSixth);
    alignas(64) double limits[kLanes];
    for (int j = 0; j < kLanes; ++j)
        limits[j] = 0.5 - p.cyan_shift;
    limits[0] = kSixth;
    limits[1] = kThird;
    limits[2] = kTwoThirds;
    limits[3] = kFiveSixths;
    k.limits = load(limits);
    // Band 2 * level + q: the tests e < 1/6, 1/3, 2/3, 5/6 hold from the
    // level-th on, e < cyan as q says.  Its interval runs from the largest
    // limit whose test fails to the smallest whose test holds (empty where
    // the cyan point lies outside the level's own interval).  A NaN cyan
    // point fails every e < cyan: the bands before it are empty (high is
    // the NaN), the others the level's whole interval (fmax drops a NaN).
    // The four limits in order are lanes 0 to 3 above.
    const double cyan = 0.5 - p.cyan_shift;
    for (int band = 0; band < kBands; ++band) {
        const int level = band / 2;
        const bool q = band % 2 != 0;
        double low = level > 0 ? limits[level - 1] : -HUGE_VAL;
        double high = level < 4 ? limits[level] : HUGE_VAL;
        if (q)
            high = cyan >= high ? high : cyan;
        else
            low = std::fmax(low, cyan);
        k.band_low[band] = low;
        k.band_high[band] = high;
    }
    return k;
}

// The strip's column terms, as the render headers form them.
template <Shape S>
QUENVARO_LANE void column_terms_of(const GradientParams& p, std::int32_t x0, V* column)
{
    alignas(64) double terms[kStripWidth];
    for (std::int32_t j = 0; j < kStripWidth; ++j) {
        const double x = static_cast<double>(static_cast<std::int64_t>(x0) + j);
        terms[j] = column_term(p, S, x);
    }
    for (int i = 0; i < kVectors; ++i)
        column[i] = load(terms + kLanes * i);
}

// Row y's term (y may lie past the last row: its term is then dropped).
template <Shape S>
QUENVARO_LANE double row_term_of(const GradientParams& p, std::int64_t y)
{
    return row_term(p, S, static_cast<double>(y));
}

// A row's raw positions from its term.
template <Shape S>
QUENVARO_LANE void raws_of_row(const Constants& k, const V* column, double row_term, V* t)
{
    const V row = splat(row_term);
    for (int i = 0; i < kVectors; ++i)
        t[i] = raw<S>(column[i], row, k);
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
    V column[kVectors];
    column_terms_of<S>(p, x0, column);

    const PixelBuffer b = job.buffer;

    // Each row's steps are spread over the rows before it: its term is
    // formed three rows ahead, its raw positions (the roots or the
    // divisions) two rows ahead and its hue positions and band one row
    // ahead.  Each step then finds its operands ready instead of waiting on
    // the long latencies of the one before, and those overlap the colours of
    // the row being painted (measured: about a quarter faster on one core
    // than forming a row's positions whole one row ahead).
    V e[kVectors], raw_next[kVectors];
    const std::int64_t y0 = job.first_row;
    raws_of_row<S>(k, column, row_term_of<S>(p, y0), raw_next);
    int band = hues_of_row<Repeat, Reverse, BandRows>(k, raw_next, e, -1);
    bool copy = false;  // the row is a copy of the one above
    raws_of_row<S>(k, column, row_term_of<S>(p, y0 + 1), raw_next);
    double term_after_next = row_term_of<S>(p, y0 + 2);
    std::uint32_t* line = b.pixels + job.first_row * b.stride + x0;
    const std::intptr_t ahead = kPrefetchRows * b.stride * 4;
    for (std::int32_t y = job.first_row; y < b.rows; ++y, line += b.stride) {
        prefetch_strip_row(line, ahead);
        V e_next[kVectors] = {};
        int band_next = -1;
        bool copy_next = false;
        if (y + 1 < b.rows) {
            band_next = hues_of_row<Repeat, Reverse, BandRows>(k, raw_next, e_next, band);
            copy_next = job.copy_same_rows && same_row_bits(e, e_next);
        }
        raws_of_row<S>(k, column, term_after_next, raw_next);
        term_after_next = row_term_of<S>(p, std::int64_t{y} + 3);
        if (copy) {
            copy_row<Order>(line - b.stride, line, count);
        } else if (count == kStripWidth) {
            colours<BandRows, Order>(e, k, band, line);
        } else {
            // The lanes past the buffer's last column are painted into a
            // copy and dropped.
            std::uint32_t words[kStripWidth] = {};
            std::memcpy(words, line, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
            colours<BandRows, Order>(e, k, band, words);
            std::memcpy(line, words, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
        }
        for (int i = 0; i < kVectors; ++i)
            e[i] = e_next[i];
        band = band_next;
        copy = copy_next;
    }
}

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
    V column[kVectors];
    column_terms_of<Shape::linear>(p, x0, column);
    const PixelBuffer b = job.buffer;
    std::uint32_t* line = b.pixels + job.first_row * b.stride + x0;
    const std::intptr_t ahead = kPrefetchRows * b.stride * 4;
    RowCells cells[2];
    double row = row_term_of<Shape::linear>(p, job.first_row);
    cells_of_row<Repeat, Reverse>(column, row, k, t, cells[0]);
    for (std::int32_t y = job.first_row; y < b.rows; ++y, line += b.stride) {
        prefetch_strip_row(line, ahead);
        const RowCells& now = cells[(y - job.first_row) & 1];
        const double next_row = row_term_of<Shape::linear>(p, std::int64_t{y} + 1);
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

// Eight words given the colour bits of eight painted ones under their own
// alpha bits: recolour, word by word.  Both rows copy with 256-bit vectors:
// the calls that mostly copy (scale 0, angle 0) measured alike on both.
QUENVARO_LANE __m256i recolour8(__m256i old, __m256i painted, __m256i alpha)
{
    return _mm256_or_si256(_mm256_and_si256(old, alpha), _mm256_andnot_si256(alpha, painted));
}

QUENVARO_LANE __m256i load8(const std::uint32_t* words)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

QUENVARO_LANE void store8(std::uint32_t* words, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), v);
}

// WordCopies eight words at a time; the last n % 8 one by one.  Any alpha
// mask, so one function serves every order.
struct IntrinsicsCopies {
    QUENVARO_KERNEL_TARGET static void forward(std::uint32_t* to,
                                                        const std::uint32_t* from,
                                                        std::int32_t n, std::uint32_t alpha)
    {
        const __m256i a = _mm256_set1_epi32(static_cast<int>(alpha));
        std::int32_t i = 0;
        for (; i + 8 <= n; i += 8)
            store8(to + i, recolour8(load8(to + i), load8(from + i), a));
        for (; i < n; ++i)
            to[i] = recolour(to[i], from[i], alpha);
    }

    // Words from[-i-7] .. from[-i], all within what the copy reads, turned
    // round by one permute: lane j of the result is from[-i-j].
    QUENVARO_KERNEL_TARGET static void reversed(std::uint32_t* to,
                                                         const std::uint32_t* from,
                                                         std::int32_t n, std::uint32_t alpha)
    {
        const __m256i a = _mm256_set1_epi32(static_cast<int>(alpha));
        const __m256i backwards = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
        std::int32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256i painted = _mm256_permutevar8x32_epi32(load8(from - i - 7), backwards);
            store8(to + i, recolour8(load8(to + i), painted, a));
        }
        for (; i < n; ++i)
            to[i] = recolour(to[i], from[-i], alpha);
    }

    QUENVARO_KERNEL_TARGET static void constant(std::uint32_t* to, std::uint32_t colour,
                                                         std::int32_t n, std::uint32_t alpha)
    {
        const __m256i a = _mm256_set1_epi32(static_cast<int>(alpha));
        const __m256i painted = _mm256_set1_epi32(static_cast<int>(colour));
        std::int32_t i = 0;
        for (; i + 8 <= n; i += 8)
            store8(to + i, recolour8(load8(to + i), painted, a));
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
