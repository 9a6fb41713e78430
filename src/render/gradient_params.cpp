#include "render/gradient_params.h"

#include <cmath>

#include "render/exact_trig.h"

namespace quenvaro {

GradientParams make_gradient_params(double width, double height, const GradientOptions& g)
{
    GradientParams p{};
    p.width = width;
    p.height = height;
    // Halves by multiplication with 0.5, percentages with the double 0.01
    // (not a division by 100: the two differ in the last bit).
    p.half_width = width * 0.5;
    p.half_height = height * 0.5;
    p.softness = g.softness * 0.01;
    p.scale = g.scale;
    // Once per call, never per pixel; correctly rounded, not the platform's.
    const SinCos sc = exact_sincos(g.angle);
    p.sin_angle = sc.sin;
    p.cos_angle = sc.cos;
    p.reverse = g.reverse;
    p.shape = g.shape;
    p.hue_offset = g.offset * 0.01;
    p.repeat = g.repeat;
    p.cyan_shift = g.cyan_shift;
    // The middle is the halves themselves, so a centre left unset paints
    // the bits of one that was never there.
    p.centre_x = std::isnan(g.cx) ? p.half_width : g.cx;
    p.centre_y = std::isnan(g.cy) ? p.half_height : g.cy;
    p.opacity = g.opacity;
    return p;
}

}  // namespace quenvaro
