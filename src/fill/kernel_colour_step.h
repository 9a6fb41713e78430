// The lanes kernel's colour step: a vector's raw positions, hue positions
// and colours, lane by lane, with the operations of the row's lanes header
// (kernel_intrinsics.cpp lists them), each the IEEE operation of the scalar
// expression it stands for.  Internal to the kernel's entry source, which
// includes its lanes header first; nothing here knows the lane count
// beyond kLanes.
#ifndef QUENVARO_FILL_KERNEL_COLOUR_STEP_H
#define QUENVARO_FILL_KERNEL_COLOUR_STEP_H

#include <cmath>
#include <cstdint>

#include "fill/kernel_builds.h"
#include "fill/strip_kernel.h"
#include "render/gradient.h"
#include "render/hue.h"
#include "render/pack_pixel.h"
#include "render/turn_angle.h"

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {
namespace {

static_assert(kStripWidth % kLanes == 0, "a strip's row is whole vectors");
constexpr int kVectors = kStripWidth / kLanes;
static_assert(kVectors <= 32, "a row's vectors are bits of an unsigned");

// The bands of colours_in_band, numbered as kBandOfTests numbers them:
// 2 * level + (e < cyan).
constexpr int kBands = 10;

// The classes of rows that colours paints with known masks: a row in one
// band (its number), or in two neighbouring ones, the lower band's number
// X and the upper's next above it in e: kBands + 2X for the next level
// (the test e < the level's limit parts them), kBands + 2X + 1 for the
// same level past the cyan point (e < cyan parts them).  Not every number
// names a pair: the last level has no next one, and a band past the cyan
// point no second kind.
constexpr int kClasses = kBands + 2 * kBands;

// The vectors that hold the five limits of the band tests.
constexpr int kLimitVectors = (5 + kLanes - 1) / kLanes;
static_assert(kLimitVectors * kLanes <= 32, "the band tests' lane bits fit an unsigned");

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
    // The band limits 1/6, 1/3, 2/3 and 5/6, then the cyan point in every
    // lane past them, over as few vectors as hold five lanes: that many
    // comparisons make a row's band tests.
    V limits[kLimitVectors];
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

// turn_of (render/turn_angle.h), lane by lane, step for step: each select
// there is a pick here on the same comparison (a > b written less(b, a)),
// min(ay, ax) is ay < ax ? ay : ax and max(ax, ay) is ax > ay ? ax : ay as
// the lanes headers define them, and the rest the same IEEE operations on
// the same operands in the same order.
QUENVARO_LANE V turn_lanes(V y, V x)
{
    const V ax = magnitude(x);
    const V ay = magnitude(y);
    const V lo = min(ay, ax);
    const V hi = max(ax, ay);
    const M big = less(hi, add(lo, lo));
    const V half = pick(less(hi, splat(1.0)), splat(1.0), splat(0.5));
    const V h = mul(hi, half);
    const V l = mul(lo, half);
    const V plain_divisor = max(splat(kTurnSmallest), hi);
    const V r = div(pick(big, sub(h, l), lo), pick(big, add(h, l), plain_divisor));
    const V s = mul(r, r);
    V q = splat(kTurnCoefficients[kTurnTerms - 1]);
    for (int j = kTurnTerms - 2; j >= 0; --j)
        q = add(mul(q, s), splat(kTurnCoefficients[j]));
    const V p = mul(r, q);
    V a = pick(big, sub(splat(0.125), p), p);
    a = pick(less(ax, ay), sub(splat(0.25), a), a);
    a = pick(less(x, zero()), sub(splat(0.5), a), a);
    a = pick(less(y, zero()), sub(splat(1.0), a), a);
    return pick(less(a, splat(1.0)), a, sub(a, splat(1.0)));
}

// conic_from_terms, lane by lane: the column's two terms in lanes, the
// row's two in every lane.
QUENVARO_LANE V conic_raw(V along, V across, ShapeTerms row)
{
    return turn_lanes(sub(splat(row.across), across), add(along, splat(row.along)));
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

// What hue_to_rgb's selects reduce to in one band: Level is how many of
// the tests a, b, c, d fail (0 below 1/6 .. 4 from 5/6 on), Q whether e
// lies before the cyan point.  The masks of colours_of, known.
template <int Level, bool Q>
struct Band {
    static constexpr int level = Level;
    static constexpr bool q = Q;
    static constexpr bool a = Level < 1, b = Level < 2, c = Level < 3, d = Level < 4;
    static constexpr bool red_on = (b && !a) || (d && !c);
    static constexpr bool green_on = a || (c && !Q);
    static constexpr bool blue_on = !b && (Q || !d);
    static constexpr bool green_blue_on = green_on || blue_on;
    static constexpr bool shifted = (!Q && !a && c) || (!b && Q);
    static constexpr bool green_blue_falling = (green_on && !a) || (blue_on && !Q);
    // The flat channels' values (a channel on its ramp has none).
    static constexpr bool red_full = !(c && !b), green_full = Q, blue_full = !b;
};

// The band's red ramp value (Band::red_on), as colours_of forms it.
template <class B>
QUENVARO_LANE V red_ramp(V e, const Constants& k)
{
    const V u = mul(splat(6.0), sub(e, splat(B::b ? kSixth : kTwoThirds)));
    return ramp_fixed<B::b>(u, k);
}

// The band's green or blue ramp value (Band::green_blue_on).
template <class B>
QUENVARO_LANE V green_blue_ramp(V e, const Constants& k)
{
    V u;
    if constexpr (B::shifted) {
        const V diff = B::q ? sub(e, splat(kThird)) : add(sub(e, splat(0.5)), k.k);
        const V numerator = mul(mul(diff, splat(6.0)), splat(kSixth));
        u = div(numerator, B::q ? k.sixth_minus_k : k.k_plus_sixth);
    } else {
        u = mul(splat(6.0), sub(e, B::a ? zero() : splat(kFiveSixths)));
    }
    return ramp_fixed<B::green_blue_falling>(u, k);
}

// hue_to_rgb for a vector whose every lane lies in one band.
template <int Level, bool Q, PixelOrder Order>
QUENVARO_LANE void colours_in_band_of(V e, const Constants& k, std::uint32_t* w)
{
    using B = Band<Level, Q>;
    W red, green, blue;
    if constexpr (B::red_on)
        red = channel_bytes(red_ramp<B>(e, k));
    else
        red = flat(B::red_full);
    if constexpr (B::green_blue_on) {
        const W ramp = channel_bytes(green_blue_ramp<B>(e, k));
        green = B::green_on ? ramp : flat(B::green_full);
        blue = B::blue_on ? ramp : flat(B::blue_full);
    } else {
        green = flat(B::green_full);
        blue = flat(B::blue_full);
    }
    store_words(w, pack_words<Order>(load_words(w), red, green, blue));
}

// hue_to_rgb for a row whose every lane lies in one band.
template <int Level, bool Q, PixelOrder Order>
QUENVARO_LANE void colours_in_band(const V* e, const Constants& k, std::uint32_t* words)
{
    for (int i = 0; i < kVectors; ++i)
        colours_in_band_of<Level, Q, Order>(e[i], k, words + kLanes * i);
}

// One channel's value in the lanes of a band: its ramp's, or its flat 0 or
// 255 (channel_bytes gives them back as they are).
template <bool On, bool Full>
QUENVARO_LANE V channel_value(V ramp)
{
    if constexpr (On)
        return ramp;
    else
        return Full ? splat(255.0) : zero();
}

// hue_to_rgb for a row whose lanes lie in two neighbouring bands, Lower
// where the test that parts them holds (a lane below its limit: `below`)
// and Upper where it fails: each band's formulas, each lane's channel
// picked from its own band's before the truncation.
template <class Lower, class Upper, PixelOrder Order>
QUENVARO_LANE void colours_in_two_bands(const V* e, const Constants& k, V limit,
                                        std::uint32_t* words)
{
    for (int i = 0; i < kVectors; ++i) {
        const M below = less(e[i], limit);
        V red_lower = zero(), red_upper = zero(), gb_lower = zero(), gb_upper = zero();
        if constexpr (Lower::red_on)
            red_lower = red_ramp<Lower>(e[i], k);
        if constexpr (Upper::red_on)
            red_upper = red_ramp<Upper>(e[i], k);
        if constexpr (Lower::green_blue_on)
            gb_lower = green_blue_ramp<Lower>(e[i], k);
        if constexpr (Upper::green_blue_on)
            gb_upper = green_blue_ramp<Upper>(e[i], k);
        const V red = pick(below, channel_value<Lower::red_on, Lower::red_full>(red_lower),
                           channel_value<Upper::red_on, Upper::red_full>(red_upper));
        const V green = pick(below, channel_value<Lower::green_on, Lower::green_full>(gb_lower),
                             channel_value<Upper::green_on, Upper::green_full>(gb_upper));
        const V blue = pick(below, channel_value<Lower::blue_on, Lower::blue_full>(gb_lower),
                            channel_value<Upper::blue_on, Upper::blue_full>(gb_upper));
        store_colours<Order>(words + kLanes * i, red, green, blue);
    }
}

// Whether two bands paint with the same formulas: the same channels on
// ramps, from the same arguments in the same direction, and the same
// flat values.
template <class B1, class B2>
constexpr bool same_formulas()
{
    const bool red = B1::red_on == B2::red_on && (B1::red_on ? B1::b == B2::b
                                                             : B1::red_full == B2::red_full);
    const bool ramp = B1::green_blue_on == B2::green_blue_on
                      && (!B1::green_blue_on
                          || (B1::shifted == B2::shifted
                              && (B1::shifted ? B1::q == B2::q : B1::a == B2::a)
                              && B1::green_blue_falling == B2::green_blue_falling));
    const bool green = B1::green_on == B2::green_on
                       && (B1::green_on || B1::green_full == B2::green_full);
    const bool blue = B1::blue_on == B2::blue_on && (B1::blue_on || B1::blue_full == B2::blue_full);
    return red && ramp && green && blue;
}

// The four nested limits, by level.
constexpr double kLevelLimits[4] = {kSixth, kThird, kTwoThirds, kFiveSixths};

// A pair class (kClasses) and how its rows are painted: `painted` is the
// class itself where the two bands' formulas are taken; the lower band's
// number where the two bands share their formulas; -1, lane by lane, where
// both take the green-blue curve (colours_of then shares that one curve
// between them, where the two bands' formulas would evaluate it twice) or
// where the number names no pair.
template <int Class>
struct Pair {
    static constexpr int lower = (Class - kBands) / 2;
    static constexpr int level = lower / 2;
    static constexpr bool q = lower % 2 != 0;
    static constexpr bool past_cyan = (Class - kBands) % 2 != 0;
    static constexpr bool names_one = past_cyan ? q : level < 4;
    using Lower = Band<level, q>;
    using Upper = Band<past_cyan || level == 4 ? level : level + 1, past_cyan ? false : q>;
    static constexpr int painted = !names_one                      ? -1
                                   : same_formulas<Lower, Upper>() ? lower
                                   : Lower::green_blue_on && Upper::green_blue_on ? -1
                                                                                  : Class;
};

// The pair classes, kBands to kClasses - 1, each as CLASS(number).
#define QUENVARO_PAIR_CLASSES(CLASS)                                    \
    CLASS(10) CLASS(11) CLASS(12) CLASS(13) CLASS(14) CLASS(15) CLASS(16) \
    CLASS(17) CLASS(18) CLASS(19) CLASS(20) CLASS(21) CLASS(22) CLASS(23) \
    CLASS(24) CLASS(25) CLASS(26) CLASS(27) CLASS(28) CLASS(29)
static_assert(kClasses == 30, "QUENVARO_PAIR_CLASSES lists every pair class");

// Pair<class>::painted for the classes from kBands on.
constexpr std::int8_t kPaintedPair[kClasses - kBands] = {
#define QUENVARO_PAINTED(n) Pair<n>::painted,
    QUENVARO_PAIR_CLASSES(QUENVARO_PAINTED)
#undef QUENVARO_PAINTED
};

// The band tests' answers (hue_band_tests) as colours_in_band numbers
// them: the tests e < 1/6, 1/3, 2/3, 5/6 are bits 0-3 (nested, so the mask
// is 0, 8, 12, 14 or 15 and the level its missing low bits) and e < cyan
// bit 4.  -1 for the masks that nested tests cannot give.
constexpr std::int8_t kBandOfTests[32] = {
    8, -1, -1, -1, -1, -1, -1, -1, 6, -1, -1, -1, 4, -1, 2, 0,
    9, -1, -1, -1, -1, -1, -1, -1, 7, -1, -1, -1, 5, -1, 3, 1,
};

// hue_band_tests of a vector whose lanes are all x: bit j from lane j of
// the limits' vectors, the four limits' lanes first, then the cyan
// point's, of which the first is bit 4.
QUENVARO_LANE unsigned band_tests_of(V x, const Constants& k)
{
    unsigned t = 0;
    for (int i = 0; i < kLimitVectors; ++i)
        t |= lane_bits(less(x, k.limits[i])) << (kLanes * i);
    return t & 0x1Fu;
}

// The class of the row (kClasses), or -1: when no lane is a NaN, every
// lane lies between the smallest and the largest, so it answers each strict
// less-than as both of them do when they agree; where they differ in one
// test alone, each lane answers the others as both do and that one as
// either, so it lies in one of their two bands.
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
    const int lower = kBandOfTests[lo_tests];
    if (lo_tests == hi_tests || lower < 0)
        return lower;
    // The lowest lane passes every test the highest passes (each holds
    // below its limit); the upper band is the next when it fails one more:
    // the cyan point's, or the lowest of the four nested ones that it
    // passes.
    const unsigned parted = lo_tests ^ hi_tests;
    if (kBandOfTests[hi_tests] < 0 || (parted & (parted - 1)) != 0)
        return -1;
    if (parted == 0x10u)
        return kPaintedPair[2 * lower + 1];
    return parted == (lo_tests & (0u - lo_tests)) ? kPaintedPair[2 * lower] : -1;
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

// row_band, where `guess` (a class, or -1) is tried first when it is a
// band.  After a row of a pair the next is worked out again: it has mostly
// moved on into one of the two bands, which paints faster alone.
QUENVARO_LANE int row_band_from(const V* e, const Constants& k, int guess)
{
    return guess >= 0 && guess < kBands && in_band(e, k, guess) ? guess : row_band(e, k);
}

// The row's colours for pair class `Class` where it is painted with its
// two bands' formulas; false for the others, which row_band never gives.
template <int Class, PixelOrder Order>
QUENVARO_LANE bool colours_of_pair(const V* e, const Constants& k, std::uint32_t* words)
{
    using P = Pair<Class>;
    if constexpr (P::painted == Class) {
        const V limit = P::past_cyan ? k.cyan : splat(kLevelLimits[P::level]);
        colours_in_two_bands<typename P::Lower, typename P::Upper, Order>(e, k, limit, words);
        return true;
    } else {
        return false;
    }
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
#define QUENVARO_PAIR_CASE(n)                              \
    case n:                                                \
        if (colours_of_pair<n, Order>(e, k, words))        \
            return;                                        \
        break;
    QUENVARO_PAIR_CLASSES(QUENVARO_PAIR_CASE)
#undef QUENVARO_PAIR_CASE
    default: break;
    }
    colours_general<BandRows, Order>(e, k, words);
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
    alignas(64) double limits[kLimitVectors * kLanes];
    for (int j = 0; j < kLimitVectors * kLanes; ++j)
        limits[j] = 0.5 - p.cyan_shift;
    limits[0] = kSixth;
    limits[1] = kThird;
    limits[2] = kTwoThirds;
    limits[3] = kFiveSixths;
    for (int i = 0; i < kLimitVectors; ++i)
        k.limits[i] = load(limits + kLanes * i);
    // Band 2 * level + q: the tests e < 1/6, 1/3, 2/3, 5/6 hold from the
    // level-th on, e < cyan as q says.  Its interval runs from the largest
    // limit whose test fails to the smallest whose test holds (empty where
    // the cyan point lies outside the level's own interval).  A NaN cyan
    // point fails every e < cyan: the bands before it are empty (high is
    // the NaN), the others the level's whole interval (fmax drops a NaN).
    // The four limits in order are limits[0] to limits[3] above.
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

#undef QUENVARO_PAIR_CLASSES

}  // namespace
}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro

#endif
