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
// most inputs.
inline double ramp_value(double u, double c, bool falling)
{
    const double s = blend_ramp(u, c);
    return falling ? 255.0 * (1.0 - s) : 255.0 * s;
}

// The five tests that decide hue_to_rgb's band for hue position e and cyan
// shift k, as bits: e < 1/6, e < 1/3, e < 2/3, e < 5/6 (bits 0 to 3) and
// e < 0.5 - k (bit 4).  Two positions with the same bits take the same
// selects below, so their colours come from the same formulas.
inline unsigned hue_band_tests(double e, double k)
{
    const double cyan = 0.5 - k;
    return (e < kSixth ? 1u : 0u) | (e < kThird ? 2u : 0u) | (e < kTwoThirds ? 4u : 0u)
           | (e < kFiveSixths ? 8u : 0u) | (e < cyan ? 16u : 0u);
}

// Which channels hue_channels takes from a ramp for a position whose band
// tests are `tests` (hue_band_tests); the others are exactly 0 or 255.
// With a: e < 1/6, b: e < 1/3, c: e < 2/3, d: e < 5/6 and q: e < cyan, the
// selects below put red on its ramp where (b and not a) or (d and not c),
// green where a or (c and not q), blue where not b and (q or not d).
struct HueRamps {
    bool red;
    bool green;
    bool blue;
};

inline HueRamps hue_ramps(unsigned tests)
{
    const bool a = (tests & 1u) != 0, b = (tests & 2u) != 0, c = (tests & 4u) != 0,
               d = (tests & 8u) != 0, q = (tests & 16u) != 0;
    return HueRamps{(b && !a) || (d && !c), a || (c && !q), !b && (q || !d)};
}

// The three channel values before they are truncated to bytes.
struct HueChannels {
    double red;
    double green;
    double blue;
};

// Red, green and blue of hue position e, softness c and cyan shift k, each
// 0 or 255 where the channel is flat and 255 * S (or 255 * (1 - S)) on a
// ramp.  Every test is a strict less-than, made in band order; the first
// that holds decides.
inline HueChannels hue_channels(double e, double c, double k)
{
    const double cyan = 0.5 - k;

    // Red falls over [1/6, 1/3) and rises over [2/3, 5/6).
    const bool red_falling = e < kThird;
    const double red_u = red_falling ? 6.0 * (e - kSixth) : 6.0 * (e - kTwoThirds);
    const double red_ramp = ramp_value(red_u, c, red_falling);
    const double red = e < kSixth        ? 255.0
                       : e < kThird      ? red_ramp
                       : e < kTwoThirds  ? 0.0
                       : e < kFiveSixths ? red_ramp
                                         : 255.0;

    // The shifted ramps, blue rising over [1/3, cyan) and green falling over
    // [cyan, 2/3), never apply to the same pixel, so one division serves both:
    // the numerator and the divisor are picked first.  (Picking between two
    // quotients instead costs the vector lanes a second division.)
    const bool before_cyan = e < cyan;
    const double shifted_u =
        (before_cyan ? (e - kThird) * 6.0 * kSixth : (e - 0.5 + k) * 6.0 * kSixth)
        / (before_cyan ? kSixth - k : k + kSixth);

    // Green rises over [0, 1/6) and falls over [cyan, 2/3).
    const bool green_rising = e < kSixth;
    const double green_ramp =
        ramp_value(green_rising ? 6.0 * e : shifted_u, c, !green_rising);
    const double green = green_rising      ? green_ramp
                         : before_cyan     ? 255.0
                         : e < kTwoThirds  ? green_ramp
                                           : 0.0;

    // Blue rises over [1/3, cyan) and falls over [5/6, 1); with k below -1/3
    // the cyan point lies past 5/6 and the rising ramp wins.
    const double blue_ramp =
        ramp_value(before_cyan ? shifted_u : 6.0 * (e - kFiveSixths), c, !before_cyan);
    const double blue = e < kThird        ? 0.0
                        : before_cyan     ? blue_ramp
                        : e < kFiveSixths ? 255.0
                                          : blue_ramp;

    return HueChannels{red, green, blue};
}

// Red, green and blue of hue position e, softness c and cyan shift k: the
// channel values truncated to bytes.
inline Rgb hue_to_rgb(double e, double c, double k)
{
    const HueChannels v = hue_channels(e, c, k);
    return Rgb{channel_byte(v.red), channel_byte(v.green), channel_byte(v.blue)};
}

}  // namespace quenvaro

#endif
