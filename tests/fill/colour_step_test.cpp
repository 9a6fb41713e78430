// Each build's colour step alone against hue_to_rgb, at and around every
// band limit and the cyan point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill/kernel_builds.h"
#include "render/hue.h"
#include "render/pack_pixel.h"
#include "path_cases.h"
#include "test_buffer.h"

namespace quenvaro {
namespace {

// Each double from `from` stepped `ulps` representable values up or down.
double ulps_from(double from, int ulps)
{
    double v = from;
    for (; ulps > 0; --ulps)
        v = std::nextafter(v, kInf);
    for (; ulps < 0; ++ulps)
        v = std::nextafter(v, -kInf);
    return v;
}

// A build's colour step against hue_to_rgb, at and within 4 ulps of every
// band limit and the cyan point, over several softness and cyan values: each
// position alone in a row of its own copies (the band rows' path where it
// lies in one band) and among the other positions around the same limit and
// positions all over the cycle, NaN and the infinities included (the
// general path), and among positions a little either side of it alone (the
// path of rows in two neighbouring bands); band rows on and off, and with band rows each band tried
// first (as a walk tries the band of the row above: a wrong guess must
// fall back to the band tests).
TEST(ColourStep, EqualsHueToRgbAroundEveryLimit)
{
    const double softness[] = {0.0, 0.3, 0.6, 1.0, -3.0, 5.0};
    const double cyan_shifts[] = {0.0, 0.05, -0.1, 1.0 / 6, -1.0 / 6, 0.4, -0.4, 0.7, -0.7, kNaN};
    const double spread[] = {0.01, 0.2, 0.45, kNaN, 0.7, -0.0, 0.9};
    const KernelTable table = kernel_builds();
    int builds = 0;
    for (std::size_t t = 0; t < table.count; ++t) {
        const KernelBuild& build = table.rows[t];
        if (build.hue_row == nullptr || !build.runs_here())
            continue;
        ++builds;
        for (const double c : softness)
            for (const double k : cyan_shifts) {
                const double limits[] = {0.0, kSixth, kThird, 0.5 - k, kTwoThirds, kFiveSixths, 1.0};
                for (const double limit : limits) {
                    std::vector<double> around;
                    for (int u = -4; u <= 4; ++u)
                        around.push_back(ulps_from(limit, u));
                    std::vector<std::vector<double>> rows;
                    for (const double e : around)
                        rows.push_back(std::vector<double>(kStripWidth, e));
                    // Both sides of the limit alone: the two bands' path.
                    std::vector<double> across = around;
                    for (int j = 1; across.size() < static_cast<std::size_t>(kStripWidth); ++j)
                        across.push_back(limit + (j % 2 == 0 ? 1e-3 : -1e-3) * j);
                    rows.push_back(across);
                    std::vector<double> mixed = around;
                    mixed.insert(mixed.end(), std::begin(spread), std::end(spread));
                    rows.push_back(mixed);
                    std::reverse(mixed.begin(), mixed.end());
                    mixed[3] = kInf;
                    mixed[11] = -kInf;
                    rows.push_back(mixed);
                    for (const std::vector<double>& row : rows)
                        for (int guess = -2; guess < 10; ++guess) {
                            const bool band_rows = guess >= -1;
                            std::uint32_t words[kStripWidth];
                            for (int j = 0; j < kStripWidth; ++j)
                                words[j] = fresh_word(static_cast<std::size_t>(j));
                            std::uint32_t want[kStripWidth];
                            for (int j = 0; j < kStripWidth; ++j)
                                want[j] = pack_pixel<PixelOrder::bgra>(words[j], hue_to_rgb(row[j], c, k));
                            build.hue_row(row.data(), c, k, band_rows, guess, words);
                            for (int j = 0; j < kStripWidth; ++j)
                                ASSERT_EQ(want[j], words[j])
                                    << build.name << ": e=" << row[j] << " (lane " << j
                                    << ") softness " << c << " cyan shift " << k
                                    << (band_rows ? ", band rows, guess " : "")
                                    << (band_rows ? std::to_string(guess) : "");
                        }
                }
            }
    }
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_GE(builds, 1);
    }
#elif defined(__aarch64__) || defined(__EMSCRIPTEN__)
    EXPECT_GE(builds, 1);  // the neon and simd128 rows run everywhere they are built
#endif
}

}  // namespace
}  // namespace quenvaro
