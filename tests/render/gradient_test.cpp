// Pixel to hue position, linear and radial, and the integer conversions.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "render/call_arguments.h"
#include "render/convert.h"
#include "render/gradient.h"

namespace quenvaro {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;  // M_PI is POSIX's, not C++'s

GradientParams params(double width, double height, double scale, double angle = 0.0)
{
    GradientParams p{};
    p.width = width;
    p.height = height;
    p.half_width = width * 0.5;
    p.half_height = height * 0.5;
    p.centre_x = p.half_width;
    p.centre_y = p.half_height;
    p.scale = scale;
    p.cos_angle = std::cos(angle);
    p.sin_angle = std::sin(angle);
    return p;
}

TEST(GradientPosition, LinearAtRightAngles)
{
    const GradientParams p = params(8, 4, 1);
    GradientParams flipped = params(8, 4, 1, kPi);
    GradientParams down = params(8, 4, 1, kPi / 2);
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 4; ++y) {
            EXPECT_EQ(x / 8.0, gradient_position(p, x, y));
            EXPECT_NEAR(std::fmod(1 - x / 8.0, 1.0), gradient_position(flipped, x, y), 1e-12);
            EXPECT_NEAR(y / 4.0, gradient_position(down, x, y), 1e-12);
        }
}

TEST(GradientPosition, LinearCornerOfSquareAtQuarterTurn)
{
    GradientParams p = params(10, 10, 1, kPi / 4);
    p.repeat = true;
    // The corner has t = 1/2 + sqrt(2)/2, which wraps to about 0.207.
    EXPECT_NEAR(0.5 + std::sqrt(2.0) / 2 - 1, gradient_position(p, 10, 10), 1e-12);
}

TEST(GradientPosition, RepeatingAtScaleTwo)
{
    GradientParams p = params(8, 4, 2);
    p.repeat = true;
    const double expected[] = {0.5, 0.75, 0, 0.25, 0.5, 0.75, 0, 0.25};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(expected[x], gradient_position(p, x, 1)) << x;
}

TEST(GradientPosition, SaturatedEndsAreRed)
{
    for (const double ends : {0.0, 2.0, -1.0, -2147483648.0}) {
        GradientParams p = params(8, 4, 3);
        CallArguments a{};
        a.ends = ends;
        p.repeat = read_call_arguments(a).repeat;
        EXPECT_EQ(0.0, gradient_position(p, 0, 0)) << ends;
        EXPECT_EQ(0.0, gradient_position(p, 7, 0)) << ends;
    }
}

TEST(GradientPosition, ScaleZeroIsTheMiddle)
{
    const GradientParams p = params(8, 4, 0, 1.1);
    EXPECT_EQ(0.5, gradient_position(p, 0, 0));
    EXPECT_EQ(0.5, gradient_position(p, 7, 3));
}

TEST(GradientPosition, NonFiniteScaleSaturatesToAnEnd)
{
    for (double scale : {kInf, -kInf, kNaN}) {
        GradientParams p = params(8, 4, scale);
        for (int x = 0; x < 8; ++x) {
            const double e = gradient_position(p, x, 0);
            EXPECT_EQ(0.0, e) << scale << " " << x;  // v is 0 or 1, both wrap to 0
        }
    }
}

TEST(GradientPosition, ReversalAndOffset)
{
    // t = 0.1 with width 10 at x = 1; scale 1 keeps it.
    GradientParams p = params(10, 4, 1);
    p.hue_offset = 0.25;
    EXPECT_NEAR(0.85, gradient_position(p, 1, 0), 1e-12);
    p.reverse = true;
    EXPECT_NEAR(0.15, gradient_position(p, 1, 0), 1e-12);
    CallArguments a{};
    a.reverse = kNaN;  // NaN is not equal to 0: reversed
    p.reverse = read_call_arguments(a).reverse;
    EXPECT_NEAR(0.15, gradient_position(p, 1, 0), 1e-12);
    p.reverse = false;
    p.hue_offset = -1.3;
    EXPECT_NEAR(0.3, gradient_position(p, 0, 0), 1e-12);
}

TEST(GradientPosition, FractionalWidthKeepsItsCentre)
{
    const GradientParams p = params(7.6, 3, 1);
    for (int x = 0; x < 7; ++x)
        EXPECT_NEAR(x / 7.6, gradient_position(p, x, 2), 1e-15) << x;
}

TEST(RadialPosition, EllipseOfTheImage)
{
    GradientParams p = params(8, 4, 1);
    p.shape = Shape::radial;
    EXPECT_EQ(0.0, radial_position(p, 4, 2));
    EXPECT_EQ(1.0, radial_position(p, 0, 2));
    EXPECT_EQ(0.5, radial_position(p, 2, 2));
    EXPECT_EQ(std::sqrt(2.0), radial_position(p, 0, 0));
    EXPECT_EQ(0.0, gradient_position(p, 4, 2));  // centre: red
    EXPECT_EQ(0.0, gradient_position(p, 0, 0));  // outside: saturated
    EXPECT_EQ(0.5, gradient_position(p, 2, 2));  // halfway: cyan
    p.scale = -1;                                // inside out: v = 1 - t
    EXPECT_EQ(0.5, gradient_position(p, 2, 2));
    EXPECT_EQ(0.75, gradient_position(p, 3, 2));
}

TEST(RadialPosition, AMovedCentreKeepsTheImagesProportions)
{
    GradientParams p = params(8, 4, 1);
    p.shape = Shape::radial;
    p.centre_x = 1;
    p.centre_y = -2;
    EXPECT_EQ(0.0, radial_position(p, 1, -2));
    EXPECT_EQ(1.0, radial_position(p, 5, -2));  // a half width away
    EXPECT_EQ(1.0, radial_position(p, 1, 0));   // a half height away
}

// The conic shape's raw position: the turn about the centre from the
// start ray, toward +y, in the image's proportions.
TEST(ConicPosition, TurnsFromTheStartRayInTheImagesProportions)
{
    struct Point {
        double x, y, turn;
    };
    // An 8x4 image, centre (4, 2): a half width to the right is the start,
    // a half height down a quarter turn, and the corner direction (1, 1)
    // in proportion an eighth.
    GradientParams p = params(8, 4, 1);
    p.shape = Shape::conic;
    const Point at_angle_0[] = {
        {8, 2, 0.0}, {4, 4, 0.25}, {0, 2, 0.5}, {4, 0, 0.75}, {6, 3, 0.125}, {2, 1, 0.625},
        {4, 2, 0.0},  // the centre itself
    };
    for (const Point& q : at_angle_0)
        EXPECT_NEAR(q.turn, conic_position(p, q.x, q.y), 1e-12) << q.x << ", " << q.y;
    // The start ray turned a quarter turn: straight down.
    p = params(8, 4, 1, kPi / 2);
    p.shape = Shape::conic;
    EXPECT_NEAR(0.0, conic_position(p, 4, 3.5), 1e-12);
    EXPECT_NEAR(0.75, conic_position(p, 8, 2), 1e-12);
    // A centre moved off the image.
    p = params(8, 4, 1);
    p.shape = Shape::conic;
    p.centre_x = -10;
    p.centre_y = 2;
    EXPECT_NEAR(0.0, conic_position(p, 3, 2), 1e-12);
    EXPECT_NEAR(0.25, conic_position(p, -10, 3), 1e-12);
}

TEST(ConicPosition, ScaleEndsAndReversalAreTheOtherShapes)
{
    GradientParams p = params(8, 4, 1);
    p.shape = Shape::conic;
    p.repeat = true;
    EXPECT_NEAR(0.25, gradient_position(p, 4, 4), 1e-12);
    p.reverse = true;  // the other way round
    EXPECT_NEAR(0.75, gradient_position(p, 4, 4), 1e-12);
    // Saturated at scale 2: the cycle spans the middle half of the turn,
    // about the ray opposite the start, and holds its end colours beyond.
    p.reverse = false;
    p.repeat = false;
    p.scale = 2;
    EXPECT_EQ(0.0, gradient_position(p, 6, 3));  // an eighth: v below 0
    EXPECT_NEAR(0.5, gradient_position(p, 0, 2), 1e-12);
    EXPECT_EQ(0.0, gradient_position(p, 6, 1));  // seven eighths: v past 1
}

// QuenvaroLine's selectors, each number truncated to 32 bits first: the
// shape radial where not 0, the ends repeating where 1, the reversal on
// where the number is not 0.
TEST(CallArguments, SelectorsReadAsQuenvaroLineReadsThem)
{
    const struct {
        double number;
        Shape shape;
        bool repeat;
        bool reverse;
    } cases[] = {
        {0.0, Shape::linear, false, false},  {-0.0, Shape::linear, false, false},
        {0.9, Shape::linear, false, true},   {-0.9, Shape::linear, false, true},
        {1.0, Shape::radial, true, true},    {1.9, Shape::radial, true, true},
        {2.0, Shape::radial, false, true},   {-1.0, Shape::radial, false, true},
        {4294967297.0, Shape::radial, false, true},  // past 32 bits: -2^31
        {kNaN, Shape::radial, false, true},  {kInf, Shape::radial, false, true},
    };
    for (const auto& c : cases) {
        CallArguments a{};
        a.shape = a.ends = a.reverse = c.number;
        const GradientOptions g = read_call_arguments(a);
        EXPECT_EQ(c.shape, g.shape) << c.number;
        EXPECT_EQ(c.repeat, g.repeat) << c.number;
        EXPECT_EQ(c.reverse, g.reverse) << c.number;
    }
}

TEST(Convert, TruncateToInt32)
{
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {0.9, 0},           {1.9, 1},           {-0.9, 0},
        {-1.9, -1},         {7.6, 7},           {2147483647.9, 2147483647},
        {-2147483648.9, INT32_MIN},             {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MIN},             {1e300, INT32_MIN},
        {kInf, INT32_MIN},  {-kInf, INT32_MIN}, {kNaN, INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, truncate_to_int32(c.in)) << c.in;
}

TEST(Convert, ChannelByte)
{
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {-1e9, 0}, {-0.5, 0}, {0.0, 0},     {0.99, 0},   {1.0, 1},  {127.9, 127},
        {254.99, 254}, {255.0, 255}, {255.5, 255}, {1e300, 255}, {kInf, 255}, {-kInf, 0},
        {kNaN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, channel_byte(c.in)) << c.in;
}

}  // namespace
}  // namespace quenvaro
