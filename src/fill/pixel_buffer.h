// The words a fill walks over: where they start, how many columns and rows,
// how far apart the rows lie and which byte of a word is which channel.
// Kept apart from the gradient's record, whose width and height are the
// geometry's doubles.
#ifndef QUENVARO_FILL_PIXEL_BUFFER_H
#define QUENVARO_FILL_PIXEL_BUFFER_H

#include <cstdint>

#include "render/convert.h"
#include "render/gradient_params.h"
#include "render/pack_pixel.h"

namespace quenvaro {

struct PixelBuffer {
    std::uint32_t* pixels;  // pixel (0, 0)
    std::int32_t columns;   // below 1: nothing to paint
    std::int32_t rows;      // below 1: nothing to paint
    std::int64_t stride;    // words from one row to the next
    PixelOrder order = PixelOrder::bgra;

    bool empty() const { return columns < 1 || rows < 1; }

    // Word (x, y); x and y within the bounds above.
    std::uint32_t& at(std::int32_t x, std::int32_t y) const
    {
        return pixels[y * stride + x];
    }
};

// The buffer a QuenvaroLine call paints from `pixels` on: the width and the
// height truncated toward zero to 32 bits are the loop bounds (a value below
// 1, a NaN or an infinity gives a bound below 1 and paints nothing), and the
// truncated width is also the row stride.  The only place these bounds are
// worked out.
inline PixelBuffer call_buffer(std::uint32_t* pixels, const GradientParams& p)
{
    const std::int32_t columns = truncate_to_int32(p.width);
    return PixelBuffer{pixels, columns, truncate_to_int32(p.height), columns};
}

// Where a rectangle of an image lies in memory: the image's first word, its
// row stride and byte order, and the rectangle's corner and size, all
// checked by the caller (the rectangle inside the image, the stride at least
// the image's width).
struct ImageRectangle {
    std::uint32_t* pixels;  // the image's pixel (0, 0)
    std::int64_t stride;
    PixelOrder order;
    std::int32_t x, y, w, h;
};

// The rectangle as a buffer of its own: its first word, w columns, h rows
// and the image's stride, so that a walk never reaches the words beside it.
inline PixelBuffer rectangle_buffer(const ImageRectangle& r)
{
    return PixelBuffer{r.pixels + (r.y * r.stride + r.x), r.w, r.h, r.stride, r.order};
}

// The record of a gradient painted into the rectangle: the rectangle's own
// width, height and centre, as if it were the whole image, so that the
// same numbers give QuenvaroLine's bits.
inline GradientParams rectangle_params(const ImageRectangle& r, const GradientOptions& g)
{
    return make_gradient_params(r.w, r.h, g);
}

}  // namespace quenvaro

#endif
