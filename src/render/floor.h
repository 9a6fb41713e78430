// Rounding toward minus infinity without the C library.
//
// At baseline x86-64 there is no rounding instruction (SSE4.1's roundsd), so
// std::floor is a call into libm and a loop that contains one cannot be
// vectorised.  This floor uses only additions, comparisons and selects.
// (Truncating through an integer instead would need a conversion from double
// to 64-bit integer, which neither SSE2 nor AVX2 has for vectors.)
#ifndef QUENVARO_RENDER_FLOOR_H
#define QUENVARO_RENDER_FLOOR_H

#include <cmath>

namespace quenvaro {

// 2^52: from here on every double is a whole number.
constexpr double kTwoPow52 = 4503599627370496.0;

// Equal to std::floor for every double, the sign of zero, the infinities and
// NaN included.  Exact: for |v| < 2^52, v + 2^52 (v - 2^52 for a negative v)
// lies where the spacing of doubles is 1, so the sum is a whole number next
// to v whichever way it rounds, and taking 2^52 back off is exact; a
// neighbour above v is then stepped down by 1.  Every other value (huge,
// infinite, NaN) is already whole and is returned as it is.  copysign gives
// -0.0 for -0.0: every other value keeps its sign through the steps anyway.
inline double exact_floor(double v)
{
    const double magic = std::copysign(kTwoPow52, v);
    const double near = (v + magic) - magic;
    const double below = near - 1.0;
    const double r = std::copysign(near > v ? below : near, v);
    return std::fabs(v) < kTwoPow52 ? r : v;
}

// The C library's floor, as a function object to pass to the hue steps.
struct LibraryFloor {
    double operator()(double v) const { return std::floor(v); }
};

// exact_floor as a function object.
struct SelectFloor {
    double operator()(double v) const { return exact_floor(v); }
};

}  // namespace quenvaro

#endif
