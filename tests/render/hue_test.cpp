// Hue position to colour: the reference table, the cyan shift, and the
// select-based channels against a literal reading of the band rules.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "render/hue.h"

namespace quenvaro {

// Found by argument-dependent lookup, so beside Rgb's namespace.
bool operator==(Rgb a, Rgb b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::ostream& operator<<(std::ostream& os, Rgb c)
{
    return os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

namespace {

struct HueCase {
    double e, softness, cyan_shift;
    Rgb expected;
};

TEST(HueToRgb, ReferenceValues)
{
    const HueCase cases[] = {
        // cyan shift 0, softness 0 and 1
        {0.0, 0, 0, {255, 0, 0}},          {0.0, 1, 0, {255, 0, 0}},
        {1.0 / 24, 0, 0, {255, 39, 0}},    {1.0 / 24, 1, 0, {255, 63, 0}},
        {1.0 / 12, 0, 0, {255, 127, 0}},   {1.0 / 12, 1, 0, {255, 127, 0}},
        {1.0 / 6, 0, 0, {255, 255, 0}},    {1.0 / 6, 1, 0, {255, 255, 0}},
        {0.25, 0, 0, {127, 255, 0}},       {0.25, 1, 0, {127, 255, 0}},
        {1.0 / 3, 0, 0, {0, 255, 0}},      {1.0 / 3, 1, 0, {0, 255, 0}},
        {0.4, 0, 0, {0, 255, 89}},         {0.4, 1, 0, {0, 255, 102}},
        {0.5, 0, 0, {0, 255, 255}},        {0.5, 1, 0, {0, 255, 255}},
        {2.0 / 3, 0, 0, {0, 0, 255}},      {2.0 / 3, 1, 0, {0, 0, 255}},
        {0.75, 0, 0, {127, 0, 255}},       {0.75, 1, 0, {127, 0, 255}},
        {5.0 / 6, 0, 0, {255, 0, 255}},    {5.0 / 6, 1, 0, {255, 0, 255}},
        {0.99, 0, 0, {255, 0, 2}},         {0.99, 1, 0, {255, 0, 15}},
        {1.0 / 24, 0.5, 0, {255, 51, 0}},
        // shifted cyan point
        {0.45, 1, 0.1, {0, 207, 255}},     {0.35, 1, 0.1, {0, 255, 63}},
        {0.55, 1, -0.1, {0, 255, 207}},    {0.62, 1, -0.1, {0, 178, 255}},
        {0.25, 1, 0.4, {127, 187, 0}},     {1.0 / 3, 1, 0.2, {0, 231, 255}},
        {0.65, 1, -0.2, {0, 255, 220}},    {0.72, 1, -0.2, {81, 0, 255}},
        // cyan shift exactly 1/6 at hue 1/3: blue's ramp is 0/0 and paints 0
        {1.0 / 3, 0, 1.0 / 6, {0, 255, 0}},
        // softness far outside 0..1: channels clamp to 0..255
        {1.0 / 24, 10, 0, {255, 255, 0}},  {1.0 / 24, -10, 0, {255, 0, 0}},
    };
    for (const HueCase& c : cases)
        EXPECT_EQ(c.expected, hue_to_rgb(c.e, c.softness, c.cyan_shift))
            << "e=" << c.e << " softness=" << c.softness << " k=" << c.cyan_shift;
}

// Blue is full only from the cyan point on.  (Within a few ulps of it the
// product 255 * S rounds up to 255 already; that is the arithmetic.)
TEST(HueToRgb, BlueBelowCyanPointNotFull)
{
    for (double k : {-0.1, 0.0, 0.1}) {
        const double cyan = 0.5 - k;
        EXPECT_EQ(hue_to_rgb(cyan - 1e-9, 1, k).blue, 254) << k;
        EXPECT_EQ(hue_to_rgb(cyan, 1, k).blue, 255) << k;
    }
}

TEST(HueToRgb, NotANumberPaintsRedWithoutBlue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ((Rgb{255, 0, 0}), hue_to_rgb(nan, 0.5, 0));
}

// The band rules read literally, one branch per line.
int literal_channel(double v)
{
    if (!(v >= 0) && !(v < 0))
        return 0;
    const double t = std::trunc(v);
    return t < 0 ? 0 : t > 255 ? 255 : static_cast<int>(t);
}

Rgb literal_hue_to_rgb(double e, double c, double k)
{
    auto S = [c](double u) { return blend_ramp(u, c); };
    int r, g, b;
    if (e < kSixth) r = 255;
    else if (e < kThird) r = literal_channel(255 * (1 - S(6 * (e - kSixth))));
    else if (e < kTwoThirds) r = 0;
    else if (e < kFiveSixths) r = literal_channel(255 * S(6 * (e - kTwoThirds)));
    else r = 255;

    if (e < kSixth) g = literal_channel(255 * S(6 * e));
    else if (e < 0.5 - k) g = 255;
    else if (e < kTwoThirds) g = literal_channel(255 * (1 - S((e - 0.5 + k) * 6 * kSixth / (k + kSixth))));
    else g = 0;

    if (e < kThird) b = 0;
    else if (e < 0.5 - k) b = literal_channel(255 * S((e - kThird) * 6 * kSixth / (kSixth - k)));
    else if (e < kFiveSixths) b = 255;
    else b = literal_channel(255 * (1 - S(6 * (e - kFiveSixths))));
    return Rgb{r, g, b};
}

// Dense sweep over hue, softness and cyan shifts on both sides, including
// shifts that move the cyan point before 1/6 or past 5/6.
TEST(HueToRgb, MatchesLiteralBandRules)
{
    const double shifts[] = {-0.45, -0.34, -0.2, -1.0 / 6, -0.05, 0.0, 0.05,
                             1.0 / 6, 0.2, 0.34, 0.45};
    const double softnesses[] = {-3.0, 0.0, 0.3, 1.0, 2.5};
    for (double k : shifts)
        for (double c : softnesses)
            for (int i = 0; i <= 20000; ++i) {
                const double e = i / 20000.0;
                ASSERT_EQ(literal_hue_to_rgb(e, c, k), hue_to_rgb(e, c, k))
                    << "e=" << e << " c=" << c << " k=" << k;
            }
}

TEST(BlendRamp, EndsAndMidpoint)
{
    EXPECT_EQ(0.0, blend_ramp(0.0, 0.0));
    EXPECT_EQ(0.5, blend_ramp(0.5, 0.0));
    EXPECT_EQ(0.5, blend_ramp(0.5, 1.0));
    EXPECT_EQ(0.25, blend_ramp(0.25, 1.0));
    EXPECT_EQ(0.15625, blend_ramp(0.25, 0.0));
}

}  // namespace
}  // namespace quenvaro
