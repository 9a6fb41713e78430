// The fast walk: the path each call takes (plan_fill) and each path's
// schedule over the pool, with whichever kernel build it is handed.  Which
// build that is, is the kernel table's choice (kernel_builds.cpp).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fill/colour_table.h"
#include "fill/fill.h"
#include "fill/kernel_builds.h"
#include "pool/worker_pool.h"
#include "render/gradient.h"
#include "render/hue.h"
#include "render/pack_pixel.h"

namespace quenvaro {

namespace {

// Rows the mirror path paints before it copies them: the block's left half
// (about 120 KB at 3840 columns) is still in the cache when it is read back,
// and the strips' column terms are formed once per 16 rows.
constexpr std::int64_t kMirrorBlockRows = 16;

// A strip's row that crosses less than this much of the cycle lies often
// enough in one band (the bands are 1/6 wide, the cyan point splits one)
// for the band rows' check to pay for itself: measured on one thread
// (docs/speed.md), the ordinary linear call gains from band rows at spans
// below this and loses above it; radial calls, whose span is that of their
// steepest columns, gain at every span measured.
constexpr double kBandRowsSpan = 0.25;

// The call's terms of row y and column x.
double row_term_at(const GradientParams& p, std::int32_t y)
{
    return row_term(p, p.shape, static_cast<double>(y));
}

double column_term_at(const GradientParams& p, std::int64_t x)
{
    return column_term(p, p.shape, static_cast<double>(x));
}

// How far the hue moves across one strip's row, from the largest change of
// the raw position per column (a NaN where it is not known).
bool band_rows_pay(const GradientParams& p)
{
    // The angle about the centre moves fast near it and slowly far off,
    // where most strips' rows lie.
    if (p.shape == Shape::conic)
        return true;
    const double per_column = p.shape == Shape::radial
                                  ? 1.0 / p.half_width  // the elliptical distance's steepest
                                  : std::fabs(p.width * p.cos_angle) / linear_divisor(p);
    const double span = std::fabs(p.scale) * per_column * kStripWidth;
    return span < kBandRowsSpan;  // false for a NaN
}

// Rows with the previous row's hue positions but not its row term: where
// the ends saturate (whole rows of a strip at one end), and where the row
// term is too small to move the sum (a sine within rounding of 0).
bool rows_may_repeat(const GradientParams& p)
{
    return !p.repeat || (p.shape == Shape::linear && std::fabs(p.sin_angle) < 1e-9);
}

// Scale 0 makes v = 0.5 + (t - 0.5) * 0 = 0.5 for every finite t, and the
// hue positions of v alone.  Every t is finite when every term is and the
// largest magnitudes' sum (over the divisor, for the linear shape) is:
// rounding is monotonic, so no single pixel's sum or quotient exceeds it.
bool every_position_constant(const GradientParams& p, const PixelBuffer& b)
{
    if (p.scale != 0.0 || p.shape == Shape::conic)  // the conic shape's terms are its own
        return false;
    double column_max = 0.0, row_max = 0.0;
    for (std::int32_t x = 0; x < b.columns; ++x) {
        const double t = column_term_at(p, x);
        if (!std::isfinite(t))
            return false;
        column_max = std::max(column_max, std::fabs(t));
    }
    for (std::int32_t y = 0; y < b.rows; ++y) {
        const double t = row_term_at(p, y);
        if (!std::isfinite(t))
            return false;
        row_max = std::max(row_max, std::fabs(t));
    }
    const double sum = column_max + row_max;
    if (p.shape == Shape::radial)
        return std::isfinite(sum);
    const double divisor = linear_divisor(p);
    return divisor > 0.0 && std::isfinite(divisor) && std::isfinite(sum / divisor);
}

// Radial with whole-number sizes: x - width/2 and (width - x) - width/2 are
// exact and opposite (whole and half-whole numbers far below 2^52), so
// columns x and width - x have the same term, and rows likewise.  Checked
// bit for bit for the call rather than assumed.
bool mirrors(const GradientParams& p, const PixelBuffer& b)
{
    if (p.shape != Shape::radial || static_cast<double>(b.columns) != p.width
        || static_cast<double>(b.rows) != p.height)
        return false;
    for (std::int32_t x = b.columns / 2 + 1; x < b.columns; ++x)
        if (!same_bits(column_term_at(p, x), column_term_at(p, b.columns - x)))
            return false;
    for (std::int32_t y = b.rows / 2 + 1; y < b.rows; ++y)
        if (!same_bits(row_term_at(p, y), row_term_at(p, b.rows - y)))
            return false;
    return true;
}

// The first row of each run of rows whose terms have the same bits: a
// pixel's hue depends on its column term and its row term alone, so those
// rows are painted alike.  At most a few, kept in place, so that a call
// allocates nothing (an allocation could fail inside the host's call, and
// the exception would have nowhere to go).  Empty when rows rarely repeat.
struct RowStarts {
    static constexpr int kMost = 8;
    std::int32_t row[kMost] = {};
    int count = 0;

    const std::int32_t* begin() const { return row; }
    const std::int32_t* end() const { return row + count; }
};

RowStarts repeated_row_starts(const GradientParams& p, const PixelBuffer& b)
{
    RowStarts starts;
    if (p.shape != Shape::linear || p.sin_angle != 0.0)  // the only calls whose rows repeat
        return starts;
    double previous = row_term_at(p, 0);
    starts.row[starts.count++] = 0;
    for (std::int32_t y = 1; y < b.rows; ++y) {
        const double t = row_term_at(p, y);
        if (!same_bits(t, previous)) {
            if (starts.count == RowStarts::kMost)
                return RowStarts{};  // rows that rarely repeat: not this path
            starts.row[starts.count++] = y;
        }
        previous = t;
    }
    if (starts.count * 2 > b.rows)
        return RowStarts{};
    return starts;
}

struct Prepared {
    FillPlan plan;
    RowStarts row_starts;  // repeated_rows
};

Prepared prepare(const GradientParams& p, const PixelBuffer& b, const FillOptions& options)
{
    Prepared r{};
    r.plan.band_rows = options.band_rows == Choice::automatic ? band_rows_pay(p)
                                                              : options.band_rows == Choice::on;
    r.plan.row_copies = options.row_copies == Choice::automatic ? rows_may_repeat(p)
                                                                : options.row_copies == Choice::on;
    // Linear calls alone: see FillOptions.  Where the kernel copies rows it
    // takes no table, so none is built for it unasked.
    r.plan.colour_table =
        p.shape == Shape::linear && colour_table_applies(p.softness, p.cyan_shift)
        && (options.colour_table == Choice::automatic ? !r.plan.band_rows && !r.plan.row_copies
                                                      : options.colour_table == Choice::on);
    r.plan.path = FillPath::strips;
    // Under an opacity every word's new colour depends on its old one, so
    // nothing painted can be copied to another word, nor looked up.
    if (p.opacity != 100) {
        r.plan.row_copies = false;
        r.plan.colour_table = false;
        return r;
    }
    if (!options.reuse || b.empty())
        return r;
    if (every_position_constant(p, b)) {
        r.plan.path = FillPath::constant;
        r.plan.colour_table = false;  // one colour
    } else if (mirrors(p, b)) {
        r.plan.path = FillPath::mirror;
    } else {
        r.row_starts = repeated_row_starts(p, b);
        if (r.row_starts.count > 0)
            r.plan.path = FillPath::repeated_rows;
    }
    return r;
}

struct StripRuns {
    StripJob job;
    StripWalk walk;
    std::int64_t strips;
    std::int32_t columns;  // painted by the kernel: the buffer's, or the mirror's left part
    const RowStarts* row_starts;
    const WordCopies* copies;  // the build's
    std::uint32_t alpha;       // the buffer's alpha bits
};

std::int32_t strip_columns(const StripRuns& s, std::int64_t strip)
{
    const std::int64_t x0 = strip * kStripWidth;
    return static_cast<std::int32_t>(std::min<std::int64_t>(kStripWidth, s.columns - x0));
}

// A part of the strips; the last strip may be narrower.
void paint_strips(const void* context, std::int64_t first, std::int64_t end)
{
    const StripRuns& s = *static_cast<const StripRuns*>(context);
    for (std::int64_t strip = first; strip < end; ++strip)
        s.walk(s.job, static_cast<std::int32_t>(strip * kStripWidth), strip_columns(s, strip));
}

// The mirror path: a part of the rows up to the middle one, painted in
// blocks of rows, the columns up to the middle one strip by strip, then
// each row copied across into the columns width - x and down into the row
// height - y wherever those lie past the middle.  A part writes its own
// rows and their mirror rows alone (row y's mirror is no other row's), so
// the parts stay disjoint; the copies read rows still in the cache.
void paint_mirrored_rows(const void* context, std::int64_t first, std::int64_t end)
{
    const StripRuns& s = *static_cast<const StripRuns*>(context);
    const PixelBuffer& b = s.job.buffer;
    const std::int32_t middle_column = b.columns / 2, middle_row = b.rows / 2;
    StripJob block = s.job;
    for (std::int64_t y0 = first; y0 < end; y0 += kMirrorBlockRows) {
        const std::int32_t y1 = static_cast<std::int32_t>(std::min(end, y0 + kMirrorBlockRows));
        block.first_row = static_cast<std::int32_t>(y0);
        block.buffer.rows = y1;
        for (std::int64_t strip = 0; strip < s.strips; ++strip)
            s.walk(block, static_cast<std::int32_t>(strip * kStripWidth), strip_columns(s, strip));
        for (std::int32_t y = block.first_row; y < y1; ++y) {
            std::uint32_t* line = &b.at(0, y);
            // Columns middle + 1 .. width - 1 from width - x: all at or left
            // of the middle.
            s.copies->reversed(line + middle_column + 1, line + b.columns - (middle_column + 1),
                               b.columns - (middle_column + 1), s.alpha);
            const std::int32_t y_mirror = b.rows - y;
            if (y_mirror > middle_row && y_mirror < b.rows)
                s.copies->forward(&b.at(0, y_mirror), line, b.columns, s.alpha);
        }
    }
}

// The repeated-rows path: a part of the rows; each row that starts a run
// of equal rows, and the part's first row (the row above it is another
// part's, perhaps not painted yet), painted strip by strip, every other
// row copied whole from the row above: row after row, as the hardware
// prefetchers follow.
void paint_repeated_rows(const void* context, std::int64_t first, std::int64_t end)
{
    const StripRuns& s = *static_cast<const StripRuns*>(context);
    const PixelBuffer& b = s.job.buffer;
    const RowStarts& starts = *s.row_starts;
    auto next_start = std::upper_bound(starts.begin(), starts.end(), static_cast<std::int32_t>(first));
    StripJob one_row = s.job;
    for (std::int64_t row = first; row < end; ++row) {
        const std::int32_t y = static_cast<std::int32_t>(row);
        const bool starts_run = next_start != starts.end() && *next_start == y;
        if (starts_run)
            ++next_start;
        if (starts_run || row == first) {
            one_row.first_row = y;
            one_row.buffer.rows = y + 1;
            for (std::int64_t strip = 0; strip < s.strips; ++strip)
                s.walk(one_row, static_cast<std::int32_t>(strip * kStripWidth), strip_columns(s, strip));
        } else {
            s.copies->forward(&b.at(0, y), &b.at(0, y - 1), b.columns, s.alpha);
        }
    }
}

struct ConstantRuns {
    PixelBuffer buffer;
    std::uint32_t colour;      // in the colour bits
    std::uint32_t alpha;       // the buffer's alpha bits
    const WordCopies* copies;  // the build's
};

// A part of the rows.
void paint_constant_rows(const void* context, std::int64_t first, std::int64_t end)
{
    const ConstantRuns& c = *static_cast<const ConstantRuns*>(context);
    for (std::int64_t y = first; y < end; ++y)
        c.copies->constant(&c.buffer.at(0, static_cast<std::int32_t>(y)), c.colour,
                           c.buffer.columns, c.alpha);
}

std::int64_t strips_for(std::int64_t columns)
{
    return (columns + kStripWidth - 1) / kStripWidth;
}

}  // namespace

int run_fill(const PixelBuffer& b, std::int64_t items, const FillOptions& options,
             RunFunction run, const void* context)
{
    wait_policy::CallDemand demand;
    demand.parts = items;
    demand.pixels = static_cast<std::int64_t>(b.columns) * b.rows;
    demand.max_threads = options.max_threads;
    demand.pixels_per_thread = options.pixels_per_thread;
    demand.wake_pixels = options.wake_pixels;
    demand.part_pixels = options.part_pixels;
    return run_in_parallel(demand, run, context);
}

FillPlan plan_fill(const GradientParams& p, const PixelBuffer& b, const FillOptions& options)
{
    return prepare(p, b, options).plan;
}

int fill_gradient_with(const GradientParams& p, const PixelBuffer& b, const KernelBuild& build,
                       const FillOptions& options)
{
    if (b.empty())
        return 0;
    const Prepared prepared = prepare(p, b, options);
    if (prepared.plan.path == FillPath::constant) {
        // v is 0.5 at every pixel, and so is the raw position 0.5 itself.
        const Rgb rgb = hue_to_rgb(hue_from_raw(p, 0.5), p.softness, p.cyan_shift);
        const ConstantRuns runs{b, colour_bits(b.order, rgb), alpha_bits(b.order), build.copies};
        return run_fill(b, b.rows, options, paint_constant_rows, &runs);
    }
    // Null where every kept table is taken: then every colour is computed.
    const TableWant want = !prepared.plan.colour_table            ? TableWant::none
                           : options.colour_table == Choice::on ? TableWant::now
                                                                : TableWant::when_asked_again;
    const ColourTableLease table(want, p.softness, p.cyan_shift, b.order);
    StripRuns runs{StripJob{p, b, 0, prepared.plan.row_copies, prepared.plan.band_rows,
                            table.entries()},
                   build.pick(walk_switches(p, b)), strips_for(b.columns), b.columns,
                   &prepared.row_starts, build.copies, alpha_bits(b.order)};
    if (prepared.plan.path == FillPath::mirror) {
        runs.columns = b.columns / 2 + 1;
        runs.strips = strips_for(runs.columns);
        return run_fill(b, b.rows / 2 + 1, options, paint_mirrored_rows, &runs);
    }
    if (prepared.plan.path == FillPath::repeated_rows)
        return run_fill(b, b.rows, options, paint_repeated_rows, &runs);
    return run_fill(b, runs.strips, options, paint_strips, &runs);
}

void fill_gradient(const GradientParams& p, const PixelBuffer& b)
{
    fill_gradient_with(p, b, chosen_kernel_build());
}

}  // namespace quenvaro
