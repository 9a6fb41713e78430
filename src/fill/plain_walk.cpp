// The plain walk, the reference every fast walk is measured and tested
// against.  Compiled with the project's flags alone.
#include <cstdint>

#include "fill/fill.h"
#include "pool/worker_pool.h"
#include "render/gradient.h"
#include "render/hue.h"
#include "render/opacity.h"
#include "render/pack_pixel.h"

namespace quenvaro {

namespace {

struct ColumnRuns {
    const GradientParams* p;
    PixelBuffer buffer;
};

// A part of the columns, each walked down from row 0, one row stride per
// step.  The parts are disjoint, so no pixel is touched twice and nothing
// is locked.
template <PixelOrder Order>
void paint_columns(const void* context, std::int64_t first, std::int64_t end)
{
    const ColumnRuns& c = *static_cast<const ColumnRuns*>(context);
    const GradientParams& p = *c.p;
    for (std::int64_t x = first; x < end; ++x) {
        for (std::int32_t y = 0; y < c.buffer.rows; ++y) {
            const double e = gradient_position(p, static_cast<double>(x), y);
            std::uint32_t& word = c.buffer.at(static_cast<std::int32_t>(x), y);
            // Blended at every opacity, 100 included: the reference for
            // the fast walk, which replaces the word outright at 100.
            word = blend_word(word, pack_pixel<Order>(word, hue_to_rgb(e, p.softness, p.cyan_shift)),
                              p.opacity);
        }
    }
}

}  // namespace

int fill_gradient_plain(const GradientParams& p, const PixelBuffer& b, const FillOptions& options)
{
    if (b.empty())
        return 0;
    const ColumnRuns runs{&p, b};
    const RunFunction walk = with_order(b.order, [](auto order) -> RunFunction {
        return paint_columns<decltype(order)::value>;
    });
    return run_fill(b, b.columns, options, walk, &runs);
}

}  // namespace quenvaro
