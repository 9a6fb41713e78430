// Every build of the fast walk, on every path, against the plain walk, word
// for word, also in every byte order and on rectangles of padded images;
// each build's colour step alone against hue_to_rgb, and its copies against
// recolour; the orders' bytes; a paint call against QuenvaroLine; and the
// dispatch's choice among the builds, QUENVARO_KERNEL's included.
//
// Each case is a whole call (the arguments as a script passes them) painted
// on buffers of several sizes: sizes that are not multiples of the strip
// width, of a vector width or of the thread counts ctest runs this under
// (OMP_NUM_THREADS 1, 2, 3 and the default), odd and even ones (the mirror's
// middle column and row), and fractional ones; with rows as far apart as
// the columns and further.  The fast walks are cut into 1, 2, 3 and as many
// runs as the items allow, however small the buffer; the reference is the
// plain walk on one thread.  The buffer holds
// words whose four bytes all differ, and guard words past its end that no
// walk may touch.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill/fill.h"
#include "fill/kernel_builds.h"
#include "fill/paint.h"
#include "fill/worker_pool.h"
#include "render/hue.h"
#include "render/pack_pixel.h"
#include "path_cases.h"
#include "render/call_arguments.h"
#include "render/gradient_params.h"

namespace quenvaro {
namespace {

constexpr std::size_t kGuardWords = 40;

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

std::string gapped_difference(const std::vector<std::uint32_t>& want,
                              const std::vector<std::uint32_t>& got, Size s, std::int64_t gap);

// Empty when the two buffers agree, else where they first differ.
std::string first_difference(const std::vector<std::uint32_t>& want,
                             const std::vector<std::uint32_t>& got, Size s)
{
    return gapped_difference(want, got, s, 0);
}

// The production fill, and each build that runs here.
struct Walk {
    const char* name;
    const KernelBuild* build;  // null: fill_gradient itself
};

std::vector<Walk> walks_here()
{
    std::vector<Walk> w{{"fill_gradient", nullptr}};
    const KernelTable table = kernel_builds();
    for (std::size_t i = 0; i < table.count; ++i)
        if (table.rows[i].runs_here())
            w.push_back({table.rows[i].name, &table.rows[i]});
    return w;
}

// Every run the strips allow, whatever the size, on workers awake or not.
constexpr FillOptions kEveryStripRun{0, 1, 0};

// Words between one row's end and the next row's start.
const std::int64_t kRowGaps[] = {0, 3};

// The call's buffer from `words` on, with rows `gap` words further apart
// than its columns.
PixelBuffer buffer_of(std::vector<std::uint32_t>& words, const GradientParams& p, std::int64_t gap)
{
    PixelBuffer b = call_buffer(words.data(), p);
    b.stride += gap;
    return b;
}

// The words of a buffer of size s (none for a size that paints nothing)
// and the guards, every byte of every word different from its neighbours'.
std::vector<std::uint32_t> fresh_gapped(Size s, std::int64_t gap)
{
    const bool paints = s.width >= 1 && s.height >= 1;
    const std::size_t n =
        paints ? static_cast<std::size_t>(static_cast<std::int64_t>(s.width) + gap)
                     * static_cast<std::size_t>(s.height)
               : 0;
    std::vector<std::uint32_t> b(n + kGuardWords);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint32_t>(0x5A3C1E07u + i * 0x9E3779B9u);
    return b;
}

// Empty when the two buffers, whose rows lie `gap` words further apart than
// the width, agree; else where they first differ.
std::string gapped_difference(const std::vector<std::uint32_t>& want,
                              const std::vector<std::uint32_t>& got, Size s, std::int64_t gap)
{
    const std::size_t stride = static_cast<std::size_t>((s.width >= 1 ? static_cast<std::int64_t>(s.width) : 1) + gap);
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == got[i])
            continue;
        char text[128];
        if (i + kGuardWords >= want.size())
            std::snprintf(text, sizeof text, "word %zu, past the buffer, written: %08x", i, got[i]);
        else
            std::snprintf(text, sizeof text, "pixel (%zu, %zu): plain %08x, fast %08x", i % stride,
                          i / stride, want[i], got[i]);
        return text;
    }
    return {};
}


// Each path forced off and left to the call, each kernel switch forced
// both ways and left to the call.
struct Variant {
    const char* name;
    bool reuse;
    Choice band_rows;
    Choice row_copies;
    Choice colour_table = Choice::automatic;
};

const Variant kVariants[] = {
    {"automatic", true, Choice::automatic, Choice::automatic},
    {"reuse, band rows on, row copies on", true, Choice::on, Choice::on},
    {"reuse, band rows off, row copies off", true, Choice::off, Choice::off},
    {"no reuse, band rows on, row copies off", false, Choice::on, Choice::off},
    {"no reuse, band rows off, row copies on", false, Choice::off, Choice::on},
    {"reuse, colour table on", true, Choice::automatic, Choice::automatic, Choice::on},
    {"no reuse, colour table on, row copies on", false, Choice::off, Choice::on, Choice::on},
};

// Runs of the walk: one, two, three, and every run the strips allow, on
// workers awake or not.
const int kMaxThreads[] = {1, 2, 3, 0};

// What a path cuts into runs: strips of the buffer, the rows up to the
// middle one, or the rows.
std::int64_t run_items_of(FillPath path, const PixelBuffer& b)
{
    switch (path) {
    case FillPath::constant:
    case FillPath::repeated_rows: return b.rows;
    case FillPath::mirror: return b.rows / 2 + 1;
    default: return (b.columns + kStripWidth - 1) / kStripWidth;
    }
}

// Paints every case on every size with the plain walk on one thread and
// with each walk, variant and number of runs, and compares the buffers.
TEST(FastWalk, EqualsThePlainWalk)
{
    const int limit = pool_thread_limit();
    const std::vector<Walk> walks = walks_here();
    for (const Call& call : kCalls)
        for (const Size size : kSizes)
            for (const std::int64_t gap : kRowGaps) {
                std::vector<std::uint32_t> want = fresh_gapped(size, gap);
                const std::vector<std::uint32_t> before = want;
                const GradientParams p = params_of(call, size);
                fill_gradient_plain(p, buffer_of(want, p, gap), FillOptions{1, 1});
                for (const Walk& walk : walks) {
                    if (walk.build == nullptr) {
                        if (gap != 0)
                            continue;  // the module's own buffer has no gaps
                        std::vector<std::uint32_t> got = before;
                        fill_gradient(p, call_buffer(got.data(), p));
                        ASSERT_EQ("", gapped_difference(want, got, size, gap))
                            << walk.name << ": " << call.name << ", " << size.width << "x"
                            << size.height;
                        continue;
                    }
                    for (const Variant& variant : kVariants)
                        for (const int max_threads : kMaxThreads) {
                            std::vector<std::uint32_t> got = before;
                            const PixelBuffer b = buffer_of(got, p, gap);
                            const FillOptions options{max_threads, 1, 0, variant.reuse,
                                                      variant.band_rows, variant.row_copies,
                                                      variant.colour_table};
                            const int threads = fill_gradient_with(p, b, *walk.build, options);
                            const std::int64_t items =
                                b.empty() ? 0 : run_items_of(plan_fill(p, b, options).path, b);
                            const std::int64_t cap = max_threads > 0 ? std::min(max_threads, limit) : limit;
                            ASSERT_EQ(std::min(items, cap), threads) << walk.name;
                            ASSERT_EQ("", gapped_difference(want, got, size, gap))
                                << walk.name << " (" << variant.name << ", " << max_threads
                                << " runs): " << call.name << ", " << size.width << "x"
                                << size.height << ", row gap " << gap;
                        }
                }
            }
}

const Call& call_named(const std::string& name)
{
    for (const Call& c : kCalls)
        if (name == c.name)
            return c;
    ADD_FAILURE() << "no call " << name;
    return kCalls[0];
}

// The paths the calls above take, so that each is known to be walked.
TEST(FastWalk, PlansThePathThatRepeatsBits)
{
    struct PathCase {
        const char* call;
        Size size;
        bool reuse;
        FillPath path;
    };
    const PathCase cases[] = {
        {"radial, saturated", {61, 33}, true, FillPath::mirror},
        {"radial, rings, reversed", {40, 70}, true, FillPath::mirror},
        {"radial, saturated", {1, 1}, true, FillPath::mirror},
        {"radial, saturated", {7.6, 5}, true, FillPath::strips},  // fractional: no mirror
        {"radial, saturated", {40, 69.5}, true, FillPath::strips},
        {"radial, saturated", {61, 33}, false, FillPath::strips},
        {"radial, scale 0", {61, 33}, true, FillPath::constant},
        {"scale 0", {17, 9}, true, FillPath::constant},
        {"scale -0, reversed", {7.6, 5}, true, FillPath::constant},
        {"scale 0, NaN angle", {17, 9}, true, FillPath::strips},  // NaN positions
        {"straight ramps, one cycle", {250, 7}, true, FillPath::repeated_rows},
        {"angle -0, saturated", {40, 70}, true, FillPath::repeated_rows},
        {"straight ramps, one cycle", {250, 7}, false, FillPath::strips},
        {"smoothstep, tilted", {250, 7}, true, FillPath::strips},
        {"quarter and half turns", {250, 7}, true, FillPath::strips},
    };
    for (const PathCase& c : cases) {
        std::vector<std::uint32_t> words = fresh_gapped(c.size, 0);
        const GradientParams p = params_of(call_named(c.call), c.size);
        FillOptions options;
        options.reuse = c.reuse;
        EXPECT_EQ(static_cast<int>(c.path), static_cast<int>(plan_fill(p, call_buffer(words.data(), p), options).path))
            << c.call << ", " << c.size.width << "x" << c.size.height;
    }
    // Band rows where a strip's row spans little of the cycle (no buffer is
    // needed for the choice).
    const Size hd{1920, 1080};
    EXPECT_TRUE(plan_fill(params_of(call_named("smoothstep, tilted"), hd), {}).band_rows);
    EXPECT_TRUE(plan_fill(params_of(call_named("radial, saturated"), hd), {}).band_rows);
    EXPECT_FALSE(plan_fill(params_of(call_named("large scale"), hd), {}).band_rows);
    EXPECT_FALSE(plan_fill(params_of(call_named("NaN angle"), hd), {}).band_rows);
    // Row copies where rows may repeat: saturated ends, a sine within
    // rounding of 0.
    EXPECT_TRUE(plan_fill(params_of(call_named("saturated ends"), hd), {}).row_copies);
    EXPECT_TRUE(plan_fill(params_of(call_named("radial, saturated"), hd), {}).row_copies);
    EXPECT_TRUE(plan_fill(params_of(call_named("half turn, reversal NaN"), hd), {}).row_copies);
    EXPECT_FALSE(plan_fill(params_of(call_named("smoothstep, tilted"), hd), {}).row_copies);
}

// The plain walk cut into runs of columns paints what it paints alone.
TEST(PlainWalk, SameBitsOnEveryThreadCount)
{
    for (const Call& call : kCalls) {
        const Size size{61, 33};
        std::vector<std::uint32_t> want = fresh_buffer(size);
        std::vector<std::uint32_t> got = want;
        const GradientParams p = params_of(call, size);
        fill_gradient_plain(p, call_buffer(want.data(), p), FillOptions{1, 1});
        fill_gradient_plain(p, call_buffer(got.data(), p), kEveryStripRun);
        ASSERT_EQ("", first_difference(want, got, size)) << call.name;
    }
}

// ---- Byte orders, strides and rectangles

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

// An image of some stride and a rectangle of it.
struct Layout {
    const char* name;
    std::int32_t width, height;
    std::int64_t stride;
    std::int32_t x, y, w, h;
};

const Layout kLayouts[] = {
    {"whole image, packed rows", 17, 9, 17, 0, 0, 17, 9},
    {"whole image, padded rows", 19, 6, 23, 0, 0, 19, 6},
    {"inner rectangle", 40, 9, 45, 3, 2, 33, 5},
    {"last column only", 17, 5, 17, 16, 0, 1, 5},
    {"one row, wider than a strip", 61, 4, 64, 5, 3, 50, 1},
};

// The image's stride x height words and guards after them.
std::vector<std::uint32_t> fresh_image(const Layout& l)
{
    return fresh_buffer(Size{static_cast<double>(l.stride), static_cast<double>(l.height)});
}

ImageRectangle rectangle_of(const Layout& l, PixelOrder order, std::uint32_t* pixels)
{
    return ImageRectangle{pixels, l.stride, order, l.x, l.y, l.w, l.h};
}

// The paint options of a QuenvaroLine call, its switches read as
// QuenvaroLine reads them.
PaintOptions paint_options_of(const Call& c, const ImageRectangle& image)
{
    PaintOptions o;
    o.image = image;
    o.radial = std::trunc(c.shape) != 0;  // a NaN shape is radial, as NaN != 0
    o.angle = c.angle;
    o.scale = c.scale;
    o.repeat = c.ends >= 1 && c.ends < 2;
    o.reverse = c.reverse != 0;
    o.offset = c.hue_offset;
    o.softness = c.softness;
    o.cyan_shift = c.cyan_shift;
    return o;
}

bool inside(const Layout& l, std::size_t word)
{
    const std::int64_t row = static_cast<std::int64_t>(word) / l.stride;
    const std::int64_t column = static_cast<std::int64_t>(word) % l.stride;
    return row >= l.y && row < l.y + l.h && column >= l.x && column < l.x + l.w;
}

// Empty when every word outside the rectangle (the padding and the guards
// included) is as it was, else the first that is not.
std::string outside_changed(const Layout& l, const std::vector<std::uint32_t>& before,
                            const std::vector<std::uint32_t>& after)
{
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!inside(l, i) && before[i] != after[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "word %zu, outside the rectangle, written: %08x", i,
                          after[i]);
            return text;
        }
    return {};
}

// Every walk, in every order, on every layout, paints what the plain walk
// paints, and nothing outside the rectangle.
TEST(FastWalk, EqualsThePlainWalkInEveryOrderOnRectanglesOfPaddedImages)
{
    for (const Walk& walk : walks_here())
        for (const OrderCase& order : kOrders)
            for (const Layout& layout : kLayouts)
                for (const Call& call : kCalls) {
                    SCOPED_TRACE(std::string(walk.name) + ", " + order.name + ", " + layout.name
                                 + ", " + call.name);
                    const std::vector<std::uint32_t> fresh = fresh_image(layout);
                    std::vector<std::uint32_t> want = fresh;
                    std::vector<std::uint32_t> got = fresh;
                    const PaintOptions ow =
                        paint_options_of(call, rectangle_of(layout, order.order, want.data()));
                    fill_gradient_plain(paint_params(ow), rectangle_buffer(ow.image),
                                        FillOptions{1, 1});
                    ASSERT_EQ("", outside_changed(layout, fresh, want)) << "the plain walk";
                    const PaintOptions og =
                        paint_options_of(call, rectangle_of(layout, order.order, got.data()));
                    if (walk.build == nullptr)
                        fill_gradient(paint_params(og), rectangle_buffer(og.image));
                    else
                        fill_gradient_with(paint_params(og), rectangle_buffer(og.image),
                                           *walk.build, kEveryStripRun);
                    ASSERT_EQ(want, got) << first_difference(want, got, Size{static_cast<double>(layout.stride),
                                                                             static_cast<double>(layout.height)});
                }
}

std::uint8_t byte_at(const std::vector<std::uint32_t>& words, std::size_t word, int offset)
{
    std::uint8_t b[4];
    std::memcpy(b, &words[word], 4);
    return b[offset];
}

// Each order holds the colour bgra holds, byte for byte in its own places,
// and keeps the alpha byte where it keeps it.  Read as bytes in memory, so
// that the word's layout is not taken on trust.
TEST(PlainWalk, EachOrderPutsTheColourBytesInItsPlacesAndKeepsAlpha)
{
    const OrderCase& bgra = kOrders[0];
    const Layout& layout = kLayouts[2];
    for (const Call& call : kCalls) {
        const std::vector<std::uint32_t> fresh = fresh_image(layout);
        std::vector<std::uint32_t> reference = fresh;
        const PaintOptions o = paint_options_of(call, rectangle_of(layout, bgra.order, reference.data()));
        fill_gradient_plain(paint_params(o), rectangle_buffer(o.image));
        for (const OrderCase& order : kOrders) {
            SCOPED_TRACE(std::string(order.name) + ", " + call.name);
            std::vector<std::uint32_t> got = fresh;
            const PaintOptions og = paint_options_of(call, rectangle_of(layout, order.order, got.data()));
            fill_gradient_plain(paint_params(og), rectangle_buffer(og.image));
            for (std::size_t i = 0; i < fresh.size(); ++i) {
                if (!inside(layout, i))
                    continue;
                ASSERT_EQ(byte_at(reference, i, bgra.red), byte_at(got, i, order.red)) << "red, word " << i;
                ASSERT_EQ(byte_at(reference, i, bgra.green), byte_at(got, i, order.green)) << "green, word " << i;
                ASSERT_EQ(byte_at(reference, i, bgra.blue), byte_at(got, i, order.blue)) << "blue, word " << i;
                ASSERT_EQ(byte_at(fresh, i, order.alpha), byte_at(got, i, order.alpha)) << "alpha, word " << i;
            }
        }
    }
}

// A paint call in bgra paints the words QuenvaroLine paints for the same
// numbers: on the whole image with packed rows, and, the rectangle's
// geometry being its own, on a rectangle of a larger padded image.
TEST(Paint, BgraPaintsWhatQuenvaroLinePaints)
{
    for (const Call& call : kCalls)
        for (const Size size : kSizes) {
            if (!(size.width >= 1 && size.height >= 1) || size.width != std::floor(size.width)
                || size.height != std::floor(size.height))
                continue;  // paint takes whole sizes only
            SCOPED_TRACE(std::string(call.name) + ", " + std::to_string(size.width) + "x"
                         + std::to_string(size.height));
            const std::vector<std::uint32_t> fresh = fresh_buffer(size);
            std::vector<std::uint32_t> line = fresh;
            const GradientParams p = params_of(call, size);
            fill_gradient(p, call_buffer(line.data(), p));

            const auto w = static_cast<std::int32_t>(size.width);
            const auto h = static_cast<std::int32_t>(size.height);
            const Layout placements[] = {
                {"the whole image", w, h, w, 0, 0, w, h},
                {"a rectangle of a padded image", w + 9, h + 3, w + 13, 5, 2, w, h},
            };
            for (const Layout& layout : placements) {
                // The rectangle holds the words QuenvaroLine's image held.
                std::vector<std::uint32_t> image = fresh_image(layout);
                const auto at = [&](std::int32_t x, std::int32_t y) -> std::uint32_t& {
                    return image[static_cast<std::size_t>((layout.y + y) * layout.stride + layout.x + x)];
                };
                for (std::int32_t y = 0; y < h; ++y)
                    for (std::int32_t x = 0; x < w; ++x)
                        at(x, y) = fresh[static_cast<std::size_t>(y) * w + x];
                const PaintOptions o =
                    paint_options_of(call, rectangle_of(layout, PixelOrder::bgra, image.data()));
                fill_gradient(paint_params(o), rectangle_buffer(o.image));
                for (std::int32_t y = 0; y < h; ++y)
                    for (std::int32_t x = 0; x < w; ++x)
                        ASSERT_EQ(line[static_cast<std::size_t>(y) * w + x], at(x, y))
                            << layout.name << ", pixel (" << x << ", " << y << ")";
            }
        }
}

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
// general path); band rows on and off.
TEST(ColourStep, EqualsHueToRgbAroundEveryLimit)
{
    const double softness[] = {0.0, 0.3, 0.6, 1.0, -3.0, 5.0};
    const double cyan_shifts[] = {0.0, 0.05, -0.1, 1.0 / 6, -1.0 / 6, 0.4, -0.4, 0.7, -0.7};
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
                    std::vector<double> mixed = around;
                    mixed.insert(mixed.end(), std::begin(spread), std::end(spread));
                    rows.push_back(mixed);
                    std::reverse(mixed.begin(), mixed.end());
                    mixed[3] = kInf;
                    mixed[11] = -kInf;
                    rows.push_back(mixed);
                    for (const std::vector<double>& row : rows)
                        for (const bool band_rows : {true, false}) {
                            std::uint32_t words[kStripWidth];
                            for (int j = 0; j < kStripWidth; ++j)
                                words[j] = 0x5A3C1E07u + static_cast<std::uint32_t>(j) * 0x9E3779B9u;
                            std::uint32_t want[kStripWidth];
                            for (int j = 0; j < kStripWidth; ++j)
                                want[j] = pack_pixel<PixelOrder::bgra>(words[j], hue_to_rgb(row[j], c, k));
                            build.hue_row(row.data(), c, k, band_rows, words);
                            for (int j = 0; j < kStripWidth; ++j)
                                ASSERT_EQ(want[j], words[j])
                                    << build.name << ": e=" << row[j] << " (lane " << j
                                    << ") softness " << c << " cyan shift " << k
                                    << (band_rows ? ", band rows" : "");
                        }
                }
            }
    }
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_GE(builds, 1);
    }
#endif
}

// Each build's copies against recolour, word by word, for every count up to
// a few vectors past the widest (the tails of every vector width), under
// each order's alpha bits, with guard words on both sides that no copy may
// touch.  The paths reach them only at the widths the buffers above have.
TEST(WordCopies, EachBuildsEqualRecolour)
{
    constexpr std::int32_t kMost = 41;
    constexpr std::int32_t kGuard = 9;
    const std::uint32_t colour = 0x00C0FFEEu;
    for (std::size_t t = 0; t < kernel_builds().count; ++t) {
        const KernelBuild& build = kernel_builds().rows[t];
        if (!build.runs_here())
            continue;
        for (const OrderCase& order : kOrders)
            for (std::int32_t n = 0; n <= kMost; ++n) {
                SCOPED_TRACE(std::string(build.name) + ", " + order.name + ", " + std::to_string(n)
                             + " words");
                const std::uint32_t alpha = alpha_bits(order.order);
                // from: painted words; to: n words and the guards around them.
                std::vector<std::uint32_t> from(static_cast<std::size_t>(kMost));
                std::vector<std::uint32_t> fresh(static_cast<std::size_t>(kMost + 2 * kGuard));
                for (std::size_t i = 0; i < from.size(); ++i)
                    from[i] = 0x1F2E3D4Cu + static_cast<std::uint32_t>(i) * 0x01030507u;
                for (std::size_t i = 0; i < fresh.size(); ++i)
                    fresh[i] = 0x5A3C1E07u + static_cast<std::uint32_t>(i) * 0x9E3779B9u;
                const auto expect = [&](const std::vector<std::uint32_t>& got, auto painted_of,
                                        const char* copy) {
                    for (std::int32_t i = -kGuard; i < n + kGuard; ++i) {
                        const std::uint32_t before = fresh[static_cast<std::size_t>(kGuard + i)];
                        const std::uint32_t want =
                            i >= 0 && i < n ? recolour(before, painted_of(i), alpha) : before;
                        ASSERT_EQ(want, got[static_cast<std::size_t>(kGuard + i)])
                            << copy << ", word " << i;
                    }
                };
                std::vector<std::uint32_t> got = fresh;
                build.copies->forward(got.data() + kGuard, from.data(), n, alpha);
                expect(got, [&](std::int32_t i) { return from[static_cast<std::size_t>(i)]; },
                       "forward");
                got = fresh;
                const std::uint32_t* last = from.data() + (n > 0 ? n - 1 : 0);
                build.copies->reversed(got.data() + kGuard, last, n, alpha);
                expect(got, [&](std::int32_t i) { return last[-i]; }, "reversed");
                got = fresh;
                build.copies->constant(got.data() + kGuard, colour & ~alpha, n, alpha);
                expect(got, [&](std::int32_t) { return colour & ~alpha; }, "constant");
            }
    }
}

// Bit-exact builds cannot be told apart by what they paint, so the table
// itself is checked: a row wired to another build's kernel, or a dispatch
// that does not take the first row this CPU runs, fails here.
TEST(KernelTable, EveryInstanceIsItsBuildsOwn)
{
    const KernelTable table = kernel_builds();
    ASSERT_GE(table.count, 1u);
    std::vector<StripWalk> seen;
    for (std::size_t i = 0; i < table.count; ++i)
        for (int k = 0; k < 32; ++k) {
            const WalkSwitches s{(k & 1) != 0, (k & 2) != 0, (k & 4) != 0, kOrders[k >> 3].order};
            const StripWalk w = table.rows[i].pick(s);
            ASSERT_NE(nullptr, w);
            for (StripWalk other : seen)
                ASSERT_NE(other, w) << table.rows[i].name << ", switches " << k;
            seen.push_back(w);
        }
}

// The same for the copies of the paths that paint once: each row's three
// are there and no other row's.
TEST(KernelTable, EveryCopyIsItsBuildsOwn)
{
    const KernelTable table = kernel_builds();
    for (std::size_t i = 0; i < table.count; ++i) {
        const KernelBuild& build = table.rows[i];
        SCOPED_TRACE(build.name);
        ASSERT_NE(nullptr, build.copies);
        ASSERT_NE(nullptr, build.copies->forward);
        ASSERT_NE(nullptr, build.copies->reversed);
        ASSERT_NE(nullptr, build.copies->constant);
        for (std::size_t j = 0; j < i; ++j) {
            const WordCopies& other = *table.rows[j].copies;
            EXPECT_NE(other.forward, build.copies->forward) << "forward, as " << table.rows[j].name;
            EXPECT_NE(other.reversed, build.copies->reversed) << "reversed, as " << table.rows[j].name;
            EXPECT_NE(other.constant, build.copies->constant) << "constant, as " << table.rows[j].name;
        }
    }
}

TEST(KernelTable, DispatchTakesTheFirstRowThatRunsHere)
{
    const KernelTable table = kernel_builds();
    ASSERT_TRUE(table.rows[table.count - 1].runs_here()) << "the last row must run everywhere";
    const KernelBuild* first = nullptr;
    for (std::size_t i = 0; i < table.count && first == nullptr; ++i)
        if (table.rows[i].runs_here())
            first = &table.rows[i];
    EXPECT_EQ(first, &chosen_kernel_build()) << "chosen: " << chosen_kernel_build().name;
}

// QUENVARO_KERNEL's values: unset or empty, the first row that runs here;
// a row's name, that row; anything else refused with the rows that run.
TEST(KernelTable, OverrideTakesTheRowNamedOrRefusesWithTheList)
{
    const KernelTable table = kernel_builds();
    std::string running;
    const KernelBuild* cannot_run = nullptr;
    for (std::size_t i = 0; i < table.count; ++i) {
        const KernelBuild& row = table.rows[i];
        if (!row.runs_here()) {
            cannot_run = &row;
            continue;
        }
        running += (running.empty() ? ": " : ", ") + std::string(row.name);
        const KernelChoice c = choose_kernel_build(row.name);
        EXPECT_EQ(&row, c.build) << row.name;
        EXPECT_STREQ("", c.refusal);
    }
    EXPECT_EQ(&chosen_kernel_build(), choose_kernel_build(nullptr).build);
    EXPECT_EQ(&chosen_kernel_build(), choose_kernel_build("").build);

    struct Refused {
        const char* value;
        std::string message;
    };
    std::vector<Refused> refused = {
        {"nonsense", "QUENVARO_KERNEL=nonsense names no kernel build"},
        {"BASELINE", "QUENVARO_KERNEL=BASELINE names no kernel build"},  // names are exact
        {"baseline ", "QUENVARO_KERNEL=baseline  names no kernel build"},
        {"avx2-auto", "QUENVARO_KERNEL=avx2-auto names no kernel build"},  // the benchmark's alone
        // A long value is cut, so that the list of rows still fits.
        {"avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2",
         "QUENVARO_KERNEL=avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2 names no kernel build"},
    };
    if (cannot_run != nullptr)
        refused.push_back({cannot_run->name, std::string("QUENVARO_KERNEL=") + cannot_run->name
                                                 + " names a build this CPU cannot run"});
    for (const Refused& r : refused) {
        const KernelChoice c = choose_kernel_build(r.value);
        EXPECT_EQ(nullptr, c.build) << r.value;
        EXPECT_EQ(r.message + "; the builds that run here are" + running, c.refusal);
    }
}

}  // namespace
}  // namespace quenvaro
