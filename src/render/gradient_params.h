// The decoded and derived parameters of one gradient call, and the typed
// options they are made from.
#ifndef QUENVARO_RENDER_GRADIENT_PARAMS_H
#define QUENVARO_RENDER_GRADIENT_PARAMS_H

#include <cstdint>
#include <limits>
#include <type_traits>

namespace quenvaro {

// The shapes, one line each: its name (Quenvaro.paint's "shape" choice, the
// C interface's QUENVARO_SHAPE_ NAME).  A shape is how a pixel's column
// terms and row terms combine into its raw position (render/gradient.h).
#define QUENVARO_SHAPES(SHAPE) \
    SHAPE(linear, LINEAR)      \
    SHAPE(radial, RADIAL)      \
    SHAPE(conic, CONIC)

enum class Shape {
#define QUENVARO_SHAPE_VALUE(name, NAME) name,
    QUENVARO_SHAPES(QUENVARO_SHAPE_VALUE)
#undef QUENVARO_SHAPE_VALUE
};

// visit(the shape as a std::integral_constant): a walk takes its instance
// for a call's shape here, the shape a constant of its body.
template <class Visit>
decltype(auto) with_shape(Shape shape, Visit&& visit)
{
    switch (shape) {
#define QUENVARO_SHAPE_CASE(name, NAME) \
    case Shape::name:                   \
        return visit(std::integral_constant<Shape, Shape::name>{});
        QUENVARO_SHAPES(QUENVARO_SHAPE_CASE)
#undef QUENVARO_SHAPE_CASE
    }
    return visit(std::integral_constant<Shape, Shape::linear>{});
}

// A gradient's options, typed, in the script's own units: Quenvaro.paint's
// and quenvaro_gradient's once checked, QuenvaroLine's once read
// (render/call_arguments.h).  The defaults are the documented ones.
struct GradientOptions {
    Shape shape = Shape::linear;
    double angle = 0;        // radians
    double scale = 1;
    bool repeat = true;      // ends "repeat"; false: "saturate"
    bool reverse = false;    // run the cycle the other way
    double offset = 0;       // percent of a cycle
    double softness = 100;   // percent
    double cyan_shift = 0;   // fraction of a cycle
    int opacity = 100;       // percent: 0 keeps the old colours, 100 replaces them
    // The centre of the radial and conic shapes, in pixels from the painted
    // rectangle's top left word; a NaN is its middle (width / 2, height / 2).
    double cx = std::numeric_limits<double>::quiet_NaN();
    double cy = std::numeric_limits<double>::quiet_NaN();
};

// Filled once per call from the script's arguments, then only read, by every
// worker at once.  The numbers alone: the words they paint are a
// PixelBuffer's (fill/pixel_buffer.h).  The geometry uses width and height exactly as passed; only
// the loop bounds and the row stride truncate them.
struct GradientParams {
    double width;
    double height;
    double half_width;      // width * 0.5
    double half_height;     // height * 0.5
    double softness;        // 0 smoothstep .. 1 straight line
    double scale;           // speed of the cycle about the centre
    double sin_angle;
    double cos_angle;
    bool reverse;           // run the cycle the other way
    Shape shape;
    double hue_offset;      // fraction of one cycle
    bool repeat;            // repeat past the ends; false: saturate
    double cyan_shift;      // fraction of one cycle
    double centre_x;        // the radial and conic shapes' centre
    double centre_y;
    std::int32_t opacity = 100;  // percent, 0 to 100 (render/opacity.h)
};

// The record of a call of `width` x `height` pixels: the percentages and the
// halves taken, the angle's cosine and sine formed once.  Every face, the
// tests and the benchmark build their records here.
GradientParams make_gradient_params(double width, double height, const GradientOptions& g);

}  // namespace quenvaro

#endif
