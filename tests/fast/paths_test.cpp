// Every build of the fast walk against the plain walk, word for word.
//
// Each case is a whole call (the arguments as a script passes them) painted
// on buffers of several sizes: sizes that are not multiples of the strip
// width, of a vector width or of the thread counts ctest runs this under
// (OMP_NUM_THREADS 1, 2, 3 and the default), and fractional ones.  The
// buffer holds words whose four bytes all differ, and guard words past its
// end that no walk may touch.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "binding/call_arguments.h"
#include "binding/fill.h"
#include "render/gradient_params.h"

namespace quenvaro {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Arguments 4 to 11 of QuenvaroLine, in the script's units.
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
};

const Call kCalls[] = {
    // name                          soft  scale  angle  rev  shape offset ends cyan
    {"straight ramps, one cycle",    100,  1,     0,     0,   0,    0,     1,   0},
    {"smoothstep, tilted",           0,    1,     0.5,   0,   0,    0,     1,   0},
    {"half soft, steep, reversed",   50,   1,     2.0,   1,   0,    0,     1,   0},
    {"saturated ends",               30,   1.7,   -0.7,  0,   0,    0,     0,   0},
    {"ends 2 saturate too",          80,   2.5,   3.0,   0,   0,    10,    2,   0},
    {"quarter and half turns",       60,   1,     M_PI / 2, 0, 0,   0,     1,   0},
    {"half turn, reversal NaN",      60,   1,     M_PI,  kNaN, 0,   0,     1,   0},
    {"repeating, mirrored",          40,   -7,    -2.3,  0,   0,    -130,  1,   0},
    {"radial, saturated",            100,  1,     0,     0,   1,    0,     0,   0},
    {"radial, rings, reversed",      20,   3,     0,     1,   2,    25,    1,   0},
    {"radial, inside out",           70,   -1,    0,     0,   -1,   0,     0,   0.1},
    {"radial, large scale",          100,  1e6,   0,     0,   1,    0,     1,   0},
    {"large scale",                  100,  1e6,   0.3,   0,   0,    0,     1,   0},
    {"scale past 2^52",              100,  1e17,  0.3,   0,   0,    0,     1,   0},
    {"huge negative scale",          100,  -1e300, 1.0,  0,   0,    0,     0,   0},
    {"scale 0",                      100,  0,     1.0,   0,   0,    0,     1,   0},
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
};

struct Size {
    double width, height;
};

const Size kSizes[] = {
    {1, 1}, {3, 5}, {17, 9}, {61, 33}, {7.6, 5}, {16, 3}, {5.5, 3.7}, {250, 7},
    // paint nothing
    {0, 5}, {-3, 4}, {5, 0.5}, {kNaN, 3},
};

constexpr std::size_t kGuardWords = 40;

// The record the module makes of these arguments.
GradientParams params_of(const Call& c, Size s, std::uint32_t* pixels)
{
    return make_gradient_params(pixels, {s.width, s.height, c.softness, c.scale, c.angle, c.reverse,
                                         c.shape, c.hue_offset, c.ends, c.cyan_shift});
}

// cols x rows words (none for a size that paints nothing) and the guards,
// every byte of every word different from its neighbours'.
std::vector<std::uint32_t> fresh_buffer(Size s)
{
    const bool paints = s.width >= 1 && s.height >= 1;
    const std::size_t n = paints ? static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) : 0;
    std::vector<std::uint32_t> b(n + kGuardWords);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint32_t>(0x5A3C1E07u + i * 0x9E3779B9u);
    return b;
}

// Empty when the two buffers agree, else where they first differ.
std::string first_difference(const std::vector<std::uint32_t>& want,
                             const std::vector<std::uint32_t>& got, Size s)
{
    const std::size_t cols = s.width >= 1 ? static_cast<std::size_t>(s.width) : 1;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == got[i])
            continue;
        char text[128];
        if (i + kGuardWords >= want.size())
            std::snprintf(text, sizeof text, "word %zu, past the buffer, written: %08x", i, got[i]);
        else
            std::snprintf(text, sizeof text, "pixel (%zu, %zu): plain %08x, fast %08x", i % cols,
                          i / cols, want[i], got[i]);
        return text;
    }
    return {};
}

const char* path_name(FillPath path)
{
    switch (path) {
    case FillPath::automatic: return "automatic";
    case FillPath::baseline: return "baseline";
    case FillPath::avx2: return "avx2";
    case FillPath::native: return "native";
    }
    return "?";
}

// Paints every case on every size with the plain walk and on the given
// path, and compares the buffers.
void expect_plain_words(FillPath path)
{
    if (!fill_path_available(path))
        GTEST_SKIP() << path_name(path) << " is not built or this CPU lacks it";
    for (const Call& call : kCalls)
        for (const Size size : kSizes) {
            std::vector<std::uint32_t> want = fresh_buffer(size);
            std::vector<std::uint32_t> got = want;
            fill_gradient_plain(params_of(call, size, want.data()));
            if (path == FillPath::automatic)
                fill_gradient(params_of(call, size, got.data()));
            else
                fill_gradient_on(params_of(call, size, got.data()), path);
            ASSERT_EQ("", first_difference(want, got, size))
                << path_name(path) << ": " << call.name << ", " << size.width << "x"
                << size.height;
        }
}

TEST(FastWalk, ProductionFill) { expect_plain_words(FillPath::automatic); }
TEST(FastWalk, Baseline) { expect_plain_words(FillPath::baseline); }
TEST(FastWalk, Avx2) { expect_plain_words(FillPath::avx2); }
TEST(FastWalk, Native) { expect_plain_words(FillPath::native); }

// The automatic path is the best this build and CPU have.
TEST(FillPath, AutomaticPicksTheBestAvailable)
{
    const FillPath chosen = fill_path_chosen();
    if (fill_path_available(FillPath::native))
        EXPECT_EQ(FillPath::native, chosen);
    else if (fill_path_available(FillPath::avx2))
        EXPECT_EQ(FillPath::avx2, chosen);
    else
        EXPECT_EQ(FillPath::baseline, chosen);
}

}  // namespace
}  // namespace quenvaro
