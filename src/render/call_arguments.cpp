#include "render/call_arguments.h"

#include "render/convert.h"
#include "render/exact_trig.h"

namespace quenvaro {

GradientParams make_gradient_params(const CallArguments& a)
{
    GradientParams p{};
    p.width = a.width;
    p.height = a.height;
    // Halves by multiplication with 0.5, percentages with the double 0.01
    // (not a division by 100: the two differ in the last bit).
    p.half_width = a.width * 0.5;
    p.half_height = a.height * 0.5;
    p.softness = a.softness * 0.01;
    p.scale = a.scale;
    // Once per call, never per pixel; correctly rounded, not the platform's.
    const SinCos sc = exact_sincos(a.angle);
    p.sin_angle = sc.sin;
    p.cos_angle = sc.cos;
    p.reverse = a.reverse;
    p.radial = truncate_to_int32(a.shape);
    p.hue_offset = a.hue_offset * 0.01;
    p.repeat_mode = truncate_to_int32(a.ends);
    p.cyan_shift = a.cyan_shift;
    return p;
}

}  // namespace quenvaro
