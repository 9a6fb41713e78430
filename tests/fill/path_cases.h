// The calls and the sizes that the path tests paint, shared with
// paint_words, which prints a digest of each for comparing platforms; the
// byte orders; and the walks under test.
#ifndef QUENVARO_TESTS_FILL_PATH_CASES_H
#define QUENVARO_TESTS_FILL_PATH_CASES_H

#include <cstdint>
#include <limits>
#include <vector>

#include "fill/fill.h"
#include "fill/kernel_builds.h"
#include "render/call_arguments.h"
#include "render/gradient_params.h"
#include "render/pack_pixel.h"

namespace quenvaro {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;  // M_PI is POSIX's, not C++'s

// Arguments 4 to 11 of QuenvaroLine, in the script's units, and the
// options only Quenvaro.paint has: the conic shape (in place of argument
// 8's), the opacity and the centre (a NaN: the middle).
struct Call {
    const char* name;
    double softness;  // percent
    double scale;
    double angle;
    double reverse;
    double shape;
    double hue_offset;  // percent
    double ends;
    double cyan_shift;
    bool conic = false;
    int opacity = 100;
    double cx = std::numeric_limits<double>::quiet_NaN();
    double cy = std::numeric_limits<double>::quiet_NaN();
};

const Call kCalls[] = {
    // name                          soft  scale  angle  rev  shape offset ends cyan
    {"straight ramps, one cycle",    100,  1,     0,     0,   0,    0,     1,   0},
    {"smoothstep, tilted",           0,    1,     0.5,   0,   0,    0,     1,   0},
    {"half soft, steep, reversed",   50,   1,     2.0,   1,   0,    0,     1,   0},
    {"saturated ends",               30,   1.7,   -0.7,  0,   0,    0,     0,   0},
    {"ends 2 saturate too",          80,   2.5,   3.0,   0,   0,    10,    2,   0},
    {"quarter and half turns",       60,   1,     kPi / 2,  0, 0,   0,     1,   0},
    {"half turn, reversal NaN",      60,   1,     kPi,   kNaN, 0,   0,     1,   0},
    {"angle 0, reversed, cyan moved", 40,  1.3,   0,     1,   0,    5,     1,   0.07},
    {"angle -0, saturated",          70,   0.8,   -0.0,  0,   0,    0,     0,   -0.05},
    {"repeating, mirrored",          40,   -7,    -2.3,  0,   0,    -130,  1,   0},
    {"radial, saturated",            100,  1,     0,     0,   1,    0,     0,   0},
    {"radial, rings, reversed",      20,   3,     0,     1,   2,    25,    1,   0},
    {"radial, inside out",           70,   -1,    0,     0,   -1,   0,     0,   0.1},
    {"radial, large scale",          100,  1e6,   0,     0,   1,    0,     1,   0},
    {"radial, huge scale: NaN lanes", 100, 1e300, 0,     0,   1,    0,     1,   0},
    {"radial, scale 0",              30,   0,     0,     0,   1,    40,    1,   0.1},
    {"large scale",                  100,  1e6,   0.3,   0,   0,    0,     1,   0},
    {"huge scale, angle 0: NaN lanes", 100, 1e300, 0,    0,   0,    0,     1,   0},
    {"scale past 2^52",              100,  1e17,  0.3,   0,   0,    0,     1,   0},
    {"huge negative scale",          100,  -1e300, 1.0,  0,   0,    0,     0,   0},
    {"scale 0",                      100,  0,     1.0,   0,   0,    0,     1,   0},
    {"scale -0, reversed",           100,  -0.0,  0.4,   1,   0,    -20,   0,   0.3},
    {"scale 0, NaN angle",           100,  0,     kNaN,  0,   0,    0,     1,   0},
    {"large offset",                 100,  1,     0.2,   0,   0,    1e10,  1,   0},
    {"large negative offset",        100,  2,     0.2,   1,   0,    -1e17, 1,   0},
    {"cyan earlier",                 100,  1,     0.4,   0,   0,    0,     1,   0.1},
    {"cyan later",                   100,  1,     0.4,   0,   0,    0,     1,   -0.1},
    {"cyan at 1/3",                  0,    1,     0,     0,   0,    0,     1,   1.0 / 6},
    {"cyan at 2/3",                  0,    1,     0,     0,   0,    0,     1,   -1.0 / 6},
    {"cyan before yellow",           100,  1,     0.9,   0,   0,    0,     1,   0.4},
    {"cyan past magenta",            100,  1,     0.9,   0,   0,    0,     1,   -0.4},
    {"cyan far out, radial",         50,   2,     0,     0,   1,    0,     1,   0.7},
    {"softness far below 0",         -300, 1,     0.1,   0,   0,    0,     1,   0.05},
    {"softness far above 100",       500,  1,     0.1,   0,   1,    0,     1,   -0.05},
    {"NaN offset",                   100,  1,     0.1,   0,   0,    kNaN,  1,   0},
    {"infinite scale, repeating",    100,  kInf,  0.1,   0,   0,    0,     1,   0},
    {"NaN angle",                    100,  1,     kNaN,  0,   0,    0,     0,   0},
    // name                          soft  scale  angle  rev  shape offset ends cyan conic opacity cx cy
    {"conic, one turn",              100,  1,     0,     0,   0,    0,     1,   0,   true},
    {"conic, rings, tilted, reversed", 30, 3,     2.2,   1,   0,    15,    1,   0.05, true},
    {"conic, saturated half turn",   0,    2,     -0.6,  0,   0,    0,     0,   -0.1, true},
    {"conic, off the centre",        80,   1,     0.3,   0,   0,    0,     1,   0,   true, 100, 2.25, -3},
    {"conic, centre far outside",    100,  1.5,   1.0,   0,   0,    0,     1,   0,   true, 100, 1e6, 0.5},
    {"conic, centre at a pixel",     60,   1,     kPi,   0,   0,    0,     0,   0,   true, 100, 1, 2},
    {"conic, huge centre: NaN lanes", 100, 1,     0.5,   0,   0,    0,     1,   0,   true, 100, 1e300, -1e300},
    {"conic, scale 0",               100,  0,     0.5,   0,   0,    20,    1,   0,   true},
    {"conic, NaN angle",             100,  1,     kNaN,  0,   0,    0,     1,   0,   true},
    {"radial, off the centre",       50,   2,     0,     0,   1,    0,     1,   0,   false, 100, 1.5, 10},
    {"radial, centre at a pixel",    100,  1,     0,     0,   1,    0,     0,   0,   false, 100, 3, 2},
    {"linear at half opacity",       100,  1,     0.4,   0,   0,    0,     1,   0,   false, 50},
    {"radial, opacity 0",            70,   1,     0,     0,   1,    0,     0,   0,   false, 0},
    {"saturated, opacity 1",         30,   1.7,   -0.7,  0,   0,    0,     0,   0,   false, 1},
    {"scale 0 at opacity 99",        100,  0,     1.0,   0,   0,    0,     1,   0,   false, 99},
    {"conic at opacity 37",          100,  1,     0.8,   0,   0,    0,     1,   0.1, true, 37, 4, 1.5},
};

struct Size {
    double width, height;
};

const Size kSizes[] = {
    {1, 1}, {2, 2}, {3, 5}, {17, 9}, {61, 33}, {16, 3}, {250, 7}, {40, 70}, {33, 66},
    {7.6, 5}, {5.5, 3.7}, {40, 69.5},
    // paint nothing
    {0, 5}, {-3, 4}, {5, 0.5}, {kNaN, 3},
};

// The record the module makes of these arguments.
// The fill's options for a walk on at most `max_threads` threads (0: all
// the pool has) that cuts runs down to one pixel, and parts down to one
// item, and never spares sleeping workers: so that a small buffer still
// takes every thread count and is cut into many parts.
inline FillOptions every_run(int max_threads)
{
    FillOptions o;
    o.max_threads = max_threads;
    o.pixels_per_thread = 1;
    o.wake_pixels = 0;
    o.part_pixels = 1;
    return o;
}

// The options QuenvaroLine lacks, as the call sets them.
inline void add_paint_only_options(const Call& c, GradientOptions& g)
{
    if (c.conic)
        g.shape = Shape::conic;
    g.opacity = c.opacity;
    g.cx = c.cx;
    g.cy = c.cy;
}

// The options of a call: QuenvaroLine's reading of its arguments, then the
// options it lacks.
inline GradientOptions options_of(const Call& c)
{
    GradientOptions g = read_call_arguments({1, 1, c.softness, c.scale, c.angle, c.reverse,
                                             c.shape, c.hue_offset, c.ends, c.cyan_shift});
    add_paint_only_options(c, g);
    return g;
}

inline GradientParams params_of(const Call& c, Size s)
{
    return make_gradient_params(s.width, s.height, options_of(c));
}

// Each order with where its red, green, blue and alpha bytes lie in memory
// (offsets within the pixel), written out here rather than taken from the
// code under test.
struct OrderCase {
    const char* name;
    PixelOrder order;
    int red, green, blue, alpha;
};

const OrderCase kOrders[] = {
    {"bgra", PixelOrder::bgra, 2, 1, 0, 3},
    {"rgba", PixelOrder::rgba, 0, 1, 2, 3},
    {"argb", PixelOrder::argb, 1, 2, 3, 0},
    {"abgr", PixelOrder::abgr, 3, 2, 1, 0},
};

// The production fill, or one build of the kernel table.
struct Walk {
    const char* name;
    const KernelBuild* build;  // null: fill_gradient itself
};

// The production fill, and each build that runs here.
inline std::vector<Walk> walks_here()
{
    std::vector<Walk> w{{"fill_gradient", nullptr}};
    const KernelTable table = kernel_builds();
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.rows[i].runs_here())
            w.push_back({table.rows[i].name, &table.rows[i]});
    return w;
}

// Every run the strips allow, whatever the size, on workers awake or not,
// in parts of one item.
constexpr FillOptions kEveryStripRun{0, 1, 0, 1};

}  // namespace quenvaro

#endif
