// The C interface against QuenvaroLine's path, over the path tests' table
// of calls: for each call and each whole size, quenvaro_paint on a whole
// bgra image writes the words fill_gradient writes from QuenvaroLine's
// record, and a call with a number that is not finite is refused with
// nothing written.  Compiled as C++ with warnings as errors, so that the
// header is checked as C++ too.
#include <quenvaro.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill/fill.h"
#include "fill/pixel_buffer.h"
#include "../fill/path_cases.h"

namespace quenvaro {
namespace {

constexpr std::uint32_t kGuard = 0xDEADBEEF;
constexpr int kGuards = 4;

// The call's options as the C interface takes them, its switches read as
// QuenvaroLine reads them.
quenvaro_gradient gradient_of(const Call& c)
{
    quenvaro_gradient g;
    quenvaro_gradient_init(&g);
    g.shape = std::trunc(c.shape) != 0 ? QUENVARO_SHAPE_RADIAL : QUENVARO_SHAPE_LINEAR;
    g.angle = c.angle;
    g.scale = c.scale;
    g.ends = c.ends >= 1 && c.ends < 2 ? QUENVARO_ENDS_REPEAT : QUENVARO_ENDS_SATURATE;
    g.reverse = c.reverse != 0;
    g.offset = c.hue_offset;
    g.softness = c.softness;
    g.cyan_shift = c.cyan_shift;
    if (c.conic)
        g.shape = QUENVARO_SHAPE_CONIC;
    g.opacity = c.opacity;
    g.cx = c.cx;  // a NaN: unset, the middle
    g.cy = c.cy;
    return g;
}

bool all_finite(const Call& c)
{
    for (const double v : {c.angle, c.scale, c.hue_offset, c.softness, c.cyan_shift})
        if (!std::isfinite(v))
            return false;
    return true;
}

// Words that all differ, alpha bytes included, between guard words.
std::vector<std::uint32_t> varied(std::size_t n)
{
    std::vector<std::uint32_t> words(n + 2 * kGuards, kGuard);
    for (std::size_t i = 0; i < n; ++i)
        words[kGuards + i] = 0x5A000000u + static_cast<std::uint32_t>(i) * 0x01020304u;
    return words;
}

TEST(CInterface, PaintsWhatQuenvaroLinePaintsOrRefusesBeforeWriting)
{
    for (const Call& call : kCalls) {
        for (const Size& size : kSizes) {
            if (!(size.width >= 1 && size.height >= 1 && size.width == std::floor(size.width)
                  && size.height == std::floor(size.height)))
                continue;  // paint refuses these sizes; QuenvaroLine truncates them
            SCOPED_TRACE(std::string(call.name) + " at " + std::to_string(size.width) + "x"
                         + std::to_string(size.height));
            const auto n = static_cast<std::size_t>(size.width * size.height);
            std::vector<std::uint32_t> line = varied(n), c = varied(n);
            const GradientParams p = params_of(call, size);
            fill_gradient(p, call_buffer(line.data() + kGuards, p));

            quenvaro_image image;
            quenvaro_image_init(&image);
            image.pixels = c.data() + kGuards;
            image.bytes = n * 4;
            image.width = size.width;
            image.height = size.height;
            const quenvaro_gradient gradient = gradient_of(call);
            quenvaro_error error;
            const int status = quenvaro_paint(&image, &gradient, &error);
            if (all_finite(call)) {
                ASSERT_EQ(QUENVARO_OK, status);
                ASSERT_EQ(line, c);
            } else {
                ASSERT_EQ(QUENVARO_ERROR_NOT_FINITE, status);
                ASSERT_EQ(varied(n), c);
            }
        }
    }
}

}  // namespace
}  // namespace quenvaro
