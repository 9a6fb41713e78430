// The decoded and derived parameters of one gradient call.
#ifndef QUENVARO_RENDER_GRADIENT_PARAMS_H
#define QUENVARO_RENDER_GRADIENT_PARAMS_H

#include <cstdint>

namespace quenvaro {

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
    double reverse;         // any value other than 0 reverses
    std::int32_t radial;    // 0 linear, anything else radial
    double hue_offset;      // fraction of one cycle
    std::int32_t repeat_mode;  // 1 repeats, every other value saturates
    double cyan_shift;      // fraction of one cycle
};

}  // namespace quenvaro

#endif
