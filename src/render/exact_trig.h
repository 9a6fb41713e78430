// The sine and cosine of the call's angle, the same bits on every platform.
//
// Both are correctly rounded: each is the double nearest to the exact value
// (ties to even, which never occur for a non-zero argument), for every
// finite double, so the result is the one the mathematics defines and no
// platform's libm decides a bit.  Integer and IEEE double arithmetic only:
// no libm call, no long double, no fused multiply-add.
//
// Caveats: ±inf and every NaN give the quiet NaN 0x7ff8000000000000 for
// both (a NaN's payload is not kept).  Correct rounding rests on the
// rounding tests of the two paths (see exact_trig.cpp): the fast one hands
// what it cannot decide to the exact fallback, which widens until it
// decides, up to 2560 bits; only a sine or cosine that agreed with a
// midpoint between doubles beyond that would be returned undecided, as the
// nearest double to the widest value (no such argument is known).

#ifndef QUENVARO_RENDER_EXACT_TRIG_H
#define QUENVARO_RENDER_EXACT_TRIG_H

#include <cstddef>
#include <cstdint>

namespace quenvaro {

struct SinCos {
    double sin;
    double cos;
};

// sin(x) and cos(x), each rounded to nearest; sin(-0) = -0, cos(±0) = 1.
SinCos exact_sincos(double x);

namespace trig_detail {

// The two paths of exact_sincos, for the tests and the benchmark.
// The fast path: false where its rounding test cannot decide one of the
// two results (then out is left as it was).  For finite x only.
bool sincos_fast(double x, SinCos& out);

struct DoubleDouble {
    double hi;
    double lo;
};
struct SinCosDD {
    DoubleDouble sin;
    DoubleDouble cos;
};
// The fast path before its rounding test: sin x and cos x as unevaluated
// sums hi + lo, within 2^-99.1 and 2^-100.4 of the exact values (relative;
// the analysis in exact_trig.cpp).  The test accepts a result only where
// every value within kFastPathBound of it (relative) rounds alike.  For
// finite x with |x| >= 2^-27 (below, sin x rounds to x and cos x to 1).
SinCosDD sincos_fast_unrounded(double x);
inline constexpr double kFastPathBound = 0x1p-95;

// The widths of the exact fallback in 64-bit fraction words, narrowest
// first.  exact_sincos's fallback starts at kFallbackStart (320 bits) and
// moves on to the next width wherever its rounding test cannot decide; the
// first, 64 bits, too narrow for many results, shows that move in the
// tests.
inline constexpr int kFallbackWords[] = {1, 5, 10, 20, 40};
inline constexpr int kFallbackStart = 1;
// The fallback at the width kFallbackWords[level] alone: false where its
// rounding test cannot decide sin or cos (out then holds the doubles
// nearest to its values, or 0 for a value too small for the width).  For
// finite x only.
bool sincos_exact_at(double x, int level, SinCos& out);
// The fallback from that width on, each width until one decides: the
// level that did, or -1 if none did (out then holds the widest's nearest
// doubles).  For finite x only.
int sincos_exact_from(double x, int level, SinCos& out);
// The exact fallback alone: sincos_exact_from(x, kFallbackStart, ...).
// For finite x only.
SinCos sincos_exact(double x);

// The constants' words, most significant first, for a test against MPFR:
// floor(2^(64(j+1)) * c) mod 2^64 for c = 2/pi and for pi/2 - 1.
struct Words {
    const std::uint64_t* word;
    std::size_t count;
};
Words two_over_pi_words();
Words pi_over_2_fraction_words();

}  // namespace trig_detail

}  // namespace quenvaro

#endif
