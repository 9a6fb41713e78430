// A paint call: an image of some stride and byte order, a rectangle of it,
// and the gradient's options by name; and the record and buffer it makes.
#ifndef QUENVARO_FILL_PAINT_H
#define QUENVARO_FILL_PAINT_H

#include <cstdint>

#include "fill/pixel_buffer.h"
#include "render/call_arguments.h"
#include "render/gradient_params.h"

namespace quenvaro {

// The options of Quenvaro.paint once the module has read and checked them:
// the rectangle lies inside the image and the stride is at least its width.
// The defaults of the gradient's options are the documented ones; the
// image, its stride and the rectangle have none here (the module resolves
// them from the width and the height).
struct PaintOptions {
    ImageRectangle image;
    bool radial = false;
    double angle = 0;        // radians
    double scale = 1;
    bool repeat = true;      // ends "repeat"; false: "saturate"
    bool reverse = false;
    double offset = 0;       // percent of a cycle
    double softness = 100;   // percent
    double cyan_shift = 0;   // fraction of a cycle
};

// The record of a paint call: the rectangle's own width, height and centre,
// as if it were the whole image, through the one record maker QuenvaroLine
// uses, so that the same numbers give the same bits.
inline GradientParams paint_params(const PaintOptions& o)
{
    const PixelBuffer b = rectangle_buffer(o.image);
    return make_gradient_params(CallArguments{
        static_cast<double>(b.columns), static_cast<double>(b.rows), o.softness, o.scale, o.angle,
        o.reverse ? 1.0 : 0.0, o.radial ? 1.0 : 0.0, o.offset, o.repeat ? 1.0 : 0.0, o.cyan_shift});
}

}  // namespace quenvaro

#endif
