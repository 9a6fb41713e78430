// Byte orders and rectangles: every walk, in every order, on rectangles of
// padded images, against the plain walk, and nothing outside the rectangle
// written; each order's bytes read in memory against bgra's; and a paint
// call in bgra against QuenvaroLine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill/fill.h"
#include "path_cases.h"
#include "test_buffer.h"

namespace quenvaro {
namespace {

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

// A rectangle and the gradient painted into it, as a paint call gives them.
struct RectangleCall {
    ImageRectangle image;
    GradientOptions gradient;
};

GradientParams paint_params(const RectangleCall& c)
{
    return rectangle_params(c.image, c.gradient);
}

// The paint options of a QuenvaroLine call, its switches read as
// QuenvaroLine reads them.
RectangleCall paint_options_of(const Call& c, const ImageRectangle& image)
{
    RectangleCall o;
    o.image = image;
    GradientOptions& g = o.gradient;
    g.shape = std::trunc(c.shape) != 0 ? Shape::radial : Shape::linear;  // a NaN: radial, as NaN != 0
    g.angle = c.angle;
    g.scale = c.scale;
    g.repeat = c.ends >= 1 && c.ends < 2;
    g.reverse = c.reverse != 0;
    g.offset = c.hue_offset;
    g.softness = c.softness;
    g.cyan_shift = c.cyan_shift;
    add_paint_only_options(c, g);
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
                    const RectangleCall ow =
                        paint_options_of(call, rectangle_of(layout, order.order, want.data()));
                    fill_gradient_plain(paint_params(ow), rectangle_buffer(ow.image),
                                        every_run(1));
                    ASSERT_EQ("", outside_changed(layout, fresh, want)) << "the plain walk";
                    const RectangleCall og =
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
        if (call.opacity != 100)
            continue;  // the colour laid over each order's own old bytes
        const std::vector<std::uint32_t> fresh = fresh_image(layout);
        std::vector<std::uint32_t> reference = fresh;
        const RectangleCall o = paint_options_of(call, rectangle_of(layout, bgra.order, reference.data()));
        fill_gradient_plain(paint_params(o), rectangle_buffer(o.image));
        for (const OrderCase& order : kOrders) {
            SCOPED_TRACE(std::string(order.name) + ", " + call.name);
            std::vector<std::uint32_t> got = fresh;
            const RectangleCall og = paint_options_of(call, rectangle_of(layout, order.order, got.data()));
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
                const RectangleCall o =
                    paint_options_of(call, rectangle_of(layout, PixelOrder::bgra, image.data()));
                fill_gradient(paint_params(o), rectangle_buffer(o.image));
                for (std::int32_t y = 0; y < h; ++y)
                    for (std::int32_t x = 0; x < w; ++x)
                        ASSERT_EQ(line[static_cast<std::size_t>(y) * w + x], at(x, y))
                            << layout.name << ", pixel (" << x << ", " << y << ")";
            }
        }
}

}  // namespace
}  // namespace quenvaro
