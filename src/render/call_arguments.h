// The numbers of one QuenvaroLine call, read as leniently as QuenvaroLine
// reads them, and the record they make.
#ifndef QUENVARO_RENDER_CALL_ARGUMENTS_H
#define QUENVARO_RENDER_CALL_ARGUMENTS_H

#include <cstdint>

#include "render/gradient_params.h"

namespace quenvaro {

// Arguments 2 to 11 of QuenvaroLine, in the script's own units.
struct CallArguments {
    double width;
    double height;
    double softness;    // percent
    double scale;
    double angle;       // radians
    double reverse;     // any value but 0 reverses, a NaN too
    double shape;       // truncated: 0 linear, other radial
    double hue_offset;  // percent of one cycle
    double ends;        // truncated: 1 repeats, other saturates
    double cyan_shift;
};

// The options the numbers say: the selectors truncated to 32 bits, then
// the shape radial where not 0, the ends repeating where 1, and the
// reversal on where the number is not 0.  Their only reading: the
// other faces check their options and build them typed.
GradientOptions read_call_arguments(const CallArguments& a);

// The record of one call: its options read, at the width and height as
// passed (the geometry's doubles, untruncated).
GradientParams make_gradient_params(const CallArguments& a);

}  // namespace quenvaro

#endif
