// The plain walk, the reference every fast walk is measured and tested
// against.  Compiled with the project's flags alone.
#include "binding/fill.h"

#include <cstdint>

#include "binding/pack_pixel.h"
#include "render/convert.h"
#include "render/gradient.h"
#include "render/hue.h"

namespace quenvaro {

std::int32_t fill_columns(const GradientParams& p)
{
    return truncate_to_int32(p.width);
}

std::int32_t fill_rows(const GradientParams& p)
{
    return truncate_to_int32(p.height);
}

// Column-parallel: each worker owns a contiguous run of columns and walks
// down each of them, row 0 first, one row stride per step.  Columns are
// disjoint between workers, so no pixel is touched twice and nothing is
// locked; the loop's closing barrier is the only synchronisation.
void fill_gradient_plain(const GradientParams& p)
{
    const std::int32_t cols = fill_columns(p);
    const std::int32_t rows = fill_rows(p);
    if (cols < 1 || rows < 1)
        return;
    std::uint32_t* const pixels = p.pixels;
    const std::int64_t stride = cols;

#pragma omp parallel for schedule(static)
    for (std::int32_t x = 0; x < cols; ++x) {
        for (std::int32_t y = 0; y < rows; ++y) {
            const double e = gradient_position(p, x, y);
            std::uint32_t& word = pixels[y * stride + x];
            word = pack_pixel(word, hue_to_rgb(e, p.softness, p.cyan_shift));
        }
    }
}

}  // namespace quenvaro
