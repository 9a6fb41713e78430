// The angle of a vector as a fraction of a turn, the same bits on every
// platform.
//
// turn_of(y, x) is the angle of (x, y) from the +x axis toward the +y axis,
// in turns, in [0, 1): the conic shape's raw hue position.  It is made of
// IEEE additions, subtractions, multiplications, one division, magnitudes,
// comparisons and selects, in the order written below: no libm call, no
// branch, so every compiler and CPU gives the same bits, and a vector
// version mirrors it step by step with lane operations (every select is a
// ternary of one comparison; min(a, b) is `a < b ? a : b`, max(a, b) is
// `a > b ? a : b`, as written in place).
//
// Its values at the edges, all decided by exact comparisons (a zero is
// never below 0, whatever its sign):
//   (x > 0, ±0) gives 0, (x < 0, ±0) gives 1/2, (±0, y > 0) 1/4,
//   (±0, y < 0) 3/4, and the centre (±0, ±0) gives 0;
//   finite |x| = |y| > 0 gives exactly 1/8, 3/8, 5/8 or 7/8 by the
//   quadrant;
//   a NaN in either gives NaN; both infinite give NaN (inf / inf), one
//   infinite gives the axis it lies on;
//   the result is never 1: where y < 0 is so small beside x > 0 that
//   1 - angle rounds to 1 (angle <= 2^-54 turn), the turn wraps to 0.
//
// Caveats: the result is within 2^-45 turn of the exact angle (modulo one
// turn), not correctly rounded: it is the same on every platform, not the
// double nearest to the angle.  Nor is it monotone to the last bits: along
// a line, rounding can step it back by an ulp between neighbouring doubles,
// and by about 2^-51 turn where the reduction switches (|y| = |x| / 2 and
// the like), where two formulas meet within the bound.
//
// Its cost: 16 additions or subtractions, 12 multiplications, 1 division,
// 2 magnitudes, 9 comparisons and 11 selects.
#ifndef QUENVARO_RENDER_TURN_ANGLE_H
#define QUENVARO_RENDER_TURN_ANGLE_H

#include <cmath>
#include <iterator>

namespace quenvaro {

// p(r) = r (c0 + c1 r^2 + ... + c8 r^16), the odd polynomial nearest to
// atan(r) / (2 pi) on 0 <= r <= 1/2 in absolute error (Remez; written by
// tests/render/turn_angle_fit.cpp, which gives the error of these doubles,
// evaluated exactly, as 2.06e-14 = 2^-45.47 turn).  c0 first.
inline constexpr double kTurnCoefficients[] = {
    0x1.45f306dc9595bp-3,   // c0 = 0.15915494309110553
    -0x1.b2995e60d68bcp-5,  // c1 = -0.053051647503438798
    0x1.04c264622d154p-5,   // c2 = 0.031830974637531512
    -0x1.748187a7b0c52p-6,  // c3 = -0.022735960460306189
    0x1.2198f8b26b548p-6,   // c4 = 0.017675631397357422
    -0x1.d739f96e7dedcp-7,  // c5 = -0.014380690377023546
    0x1.7e36ceefa093cp-7,   // c6 = 0.011664248507490364
    -0x1.0e6346cdf761p-7,   // c7 = -0.0082515807843561995
    0x1.d01d2d281ff1fp-9,   // c8 = 0.0035409085867853653
};
inline constexpr int kTurnTerms = static_cast<int>(std::size(kTurnCoefficients));

// The smallest positive double, the divisor at the centre: 0 / it is 0.
inline constexpr double kTurnSmallest = 0x1p-1074;

// How it works.
//
// With ax = |x|, ay = |y|, lo = min and hi = max, t = lo / hi in [0, 1] is
// the tangent of the angle within its octant.  Two reductions bring it to
// r in [0, 1/2]:
//   t <= 1/2 (lo + lo <= hi):  r = lo / hi,                angle p(r);
//   t > 1/2:                   r = (hi - lo) / (hi + lo),  angle 1/8 - p(r),
// since atan t = pi/4 - atan((1 - t) / (1 + t)); there r < 1/3.  The test
// lo + lo > hi is exact (the sum is exact, or overflows to +inf only where
// 2 lo > DBL_MAX >= hi), so no input lands on the wrong side: the switch is
// harmless, each branch's r lies in [0, 1/2], where the polynomial was fit.
// hi + lo would overflow for hi near DBL_MAX, so for hi >= 1 the second
// branch works on hi / 2 and lo / 2 (exact there: lo > hi / 2 >= 1/2).
// p(r) in turns then places the angle by exact multiples of 1/8 turn:
// 1/4 - a where ay > ax, 1/2 - a where x < 0, 1 - a where y < 0.
//
// The error, with u = 2^-53 (absolute, in turns, modulo one turn):
//   the polynomial: |p(r) - atan(r) / 2 pi| <= 2^-45.47 on [0, 1/2] (the
//     fit above; the tests' dense sweep finds no more);
//   the reduction: the magnitudes, min, max, the halving and hi - lo
//     (Sterbenz: hi / 2 < lo <= hi) are exact; hi + lo and the division
//     round once each, so r is within 2u r + 2^-1075 of the exact ratio,
//     which moves the angle by at most that over 2 pi: below 0.2u;
//   the evaluation: s = r r, eight steps of Horner's rule and r q, with
//     |q| < 0.16, s <= 1/4 and each step's error shrunk by s in the next:
//     below u;
//   the assembly: four subtractions from exact constants, each rounding a
//     result below 1/8, 1/4, 1/2 and 1: 2^-57 + 2^-56 + 2^-55 + 2^-54 < u;
//     the wrap from 1 to 0 is exact modulo one turn.
// In all below 2^-45.47 + 2.2u < 2^-45.4 turn, for every finite input: the
// bound 2^-40 with room.
inline double turn_of(double y, double x)
{
    // The octant: min(ay, ax) lets a NaN x through and max(ax, ay) a NaN y,
    // so a NaN reaches r whichever it is.
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const double lo = ay < ax ? ay : ax;
    const double hi = ax > ay ? ax : ay;

    // The reduction to r in [0, 1/2], with one division.  The second
    // branch's halving keeps hi + lo finite; below 1 it is not needed and
    // would round subnormals.  The first branch's divisor is
    // max(kTurnSmallest, hi): hi itself except at the centre, a NaN kept.
    const bool big = lo + lo > hi;
    const double half = hi < 1.0 ? 1.0 : 0.5;
    const double h = hi * half;
    const double l = lo * half;
    const double plain_divisor = kTurnSmallest > hi ? kTurnSmallest : hi;
    const double r = (big ? h - l : lo) / (big ? h + l : plain_divisor);

    // p(r) = r q(r^2), q by Horner's rule from the top coefficient down.
    const double s = r * r;
    double q = kTurnCoefficients[kTurnTerms - 1];
    for (int j = kTurnTerms - 2; j >= 0; --j) {
        q = q * s + kTurnCoefficients[j];
    }
    const double p = r * q;

    // The assembly, in exact multiples of 1/8 turn.  The last select keeps
    // the result below 1: a - 1 is 0 for a = 1 and NaN for a NaN.
    double a = big ? 0.125 - p : p;
    a = ay > ax ? 0.25 - a : a;
    a = x < 0.0 ? 0.5 - a : a;
    a = y < 0.0 ? 1.0 - a : a;
    return a < 1.0 ? a : a - 1.0;
}

}  // namespace quenvaro

#endif
