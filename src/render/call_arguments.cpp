/*
 * Turns one call's raw doubles into typed options, then passes them on with the width and height
 * to build the record.
 */
#include "render/call_arguments.h"

#include "render/convert.h"

namespace quenvaro {

GradientOptions read_call_arguments(const CallArguments& a)
{
    GradientOptions g;
    // 0.9 truncates to 0 and stays linear; a NaN becomes INT32_MIN, so it selects radial but below
    // does not repeat.
    g.shape = truncate_to_int32(a.shape) != 0 ? Shape::radial : Shape::linear;
    g.angle = a.angle;
    g.scale = a.scale;
    g.repeat = truncate_to_int32(a.ends) == 1;
    g.reverse = a.reverse != 0.0;  // a NaN reverses too
    g.offset = a.hue_offset;
    g.softness = a.softness;
    g.cyan_shift = a.cyan_shift;
    return g;
}

GradientParams make_gradient_params(const CallArguments& a)
{
    // Calls the three-argument overload, so this is no recursion.
    return make_gradient_params(a.width, a.height, read_call_arguments(a));
}

}  // namespace quenvaro
