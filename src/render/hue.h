// From a hue position to red, green and blue.
//
// The cycle runs red, yellow, green, cyan, blue, magenta and back to red in
// six bands.  Each channel is flat (0 or 255) or on one ramp at a time; the
// ramp curve blends a smoothstep with a straight line, and the cyan point can
// be moved by the cyan shift k.
//
// Exactness: every expression is evaluated left to right as written, with
// the factors 6 and 1/6 of the shifted ramps applied before their division.
// The functions are written as selects rather than branches: each channel
// picks its ramp argument first and evaluates the curve once, so the same
// code serves the scalar walk and the vector lanes of the fast fill.
#ifndef QUENVARO_RENDER_HUE_H
#define QUENVARO_RENDER_HUE_H

#include <cstdint>

#include "render/convert.h"

namespace quenvaro {

// Band limits: the doubles nearest to 1/6, 1/3, 2/3 and 5/6.
constexpr double kSixth = 1.0 / 6.0;
constexpr double kThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr double kFiveSixths = 5.0 / 6.0;

struct Rgb {
    std::int32_t red;
    std::int32_t green;
    std::int32_t blue;
};

// The transition curve: (1 - c) times the smoothstep 3u^2 - 2u^3 plus c
// times u.  The grouping is part of the result; do not refactor it.
inline double blend_ramp(double u, double c)
{
    return (3.0 - 2.0 * u) * ((1.0 - c) * u * u) + c * u;
}

// One channel on a ramp: 255 * S rising, 255 * (1 - S) falling, truncated.
// A falling value is not 255 minus the rising one; the two differ by one for
// most inputs.  Both products are formed and one is picked, so that no
// arithmetic hangs on a condition (see hue_to_rgb).
inline double ramp_value(double u, double c, bool falling)
{
    const double s = blend_ramp(u, c);
    const double fall = 255.0 * (1.0 - s);
    const double rise = 255.0 * s;
    return falling ? fall : rise;
}

// Red, green and blue of hue position e, softness c and cyan shift k.  Every
// test is a strict less-than, made in band order; the first that holds
// decides.
//
// Straight-line code: every comparison and every operand is evaluated
// whatever the band, and each channel is picked by two-way selects from the
// last band to the first, so the first test that holds has the last word.  A compiler
// that honours floating-point traps (GCC's default -ftrapping-math) will not
// evaluate ahead an operation the source makes conditional, so a value
// computed inside one arm of a ?: would keep the loop from vectorising.
inline Rgb hue_to_rgb(double e, double c, double k)
{
    const double cyan = 0.5 - k;
    const bool below_sixth = e < kSixth;
    const bool below_third = e < kThird;
    const bool before_cyan = e < cyan;
    const bool below_two_thirds = e < kTwoThirds;
    const bool below_five_sixths = e < kFiveSixths;

    // Red falls over [1/6, 1/3) and rises over [2/3, 5/6).
    const double red_fall_u = 6.0 * (e - kSixth);
    const double red_rise_u = 6.0 * (e - kTwoThirds);
    const double red_ramp =
        ramp_value(below_third ? red_fall_u : red_rise_u, c, below_third);
    double red = 255.0;
    red = below_five_sixths ? red_ramp : red;
    red = below_two_thirds ? 0.0 : red;
    red = below_third ? red_ramp : red;
    red = below_sixth ? 255.0 : red;

    // The shifted ramps, blue rising over [1/3, cyan) and green falling over
    // [cyan, 2/3), never apply to the same pixel, so one division serves
    // both: the numerator and the divisor are picked, then divided.  The
    // factors 6 and 1/6 are applied before the division, left to right.
    const double blue_rise_num = (e - kThird) * 6.0 * kSixth;
    const double green_fall_num = (e - 0.5 + k) * 6.0 * kSixth;
    const double blue_rise_div = kSixth - k;
    const double green_fall_div = k + kSixth;
    const double shifted_u = (before_cyan ? blue_rise_num : green_fall_num)
                             / (before_cyan ? blue_rise_div : green_fall_div);

    // Green rises over [0, 1/6) and falls over [cyan, 2/3).
    const double green_rise_u = 6.0 * e;
    const double green_ramp =
        ramp_value(below_sixth ? green_rise_u : shifted_u, c, !below_sixth);
    double green = 0.0;
    green = below_two_thirds ? green_ramp : green;
    green = before_cyan ? 255.0 : green;
    green = below_sixth ? green_ramp : green;

    // Blue rises over [1/3, cyan) and falls over [5/6, 1); with k below -1/3
    // the cyan point lies past 5/6 and the rising ramp wins.
    const double blue_fall_u = 6.0 * (e - kFiveSixths);
    const double blue_ramp =
        ramp_value(before_cyan ? shifted_u : blue_fall_u, c, !before_cyan);
    double blue = blue_ramp;
    blue = below_five_sixths ? 255.0 : blue;
    blue = before_cyan ? blue_ramp : blue;
    blue = below_third ? 0.0 : blue;

    return Rgb{channel_byte(red), channel_byte(green), channel_byte(blue)};
}

}  // namespace quenvaro

#endif
