// The numbers of one QuenvaroLine call and the record they make.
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
    double reverse;
    double shape;       // truncated: 0 linear, other radial
    double hue_offset;  // percent of one cycle
    double ends;        // truncated: 1 repeats, other saturates
    double cyan_shift;
};

// The record of one call: the selectors truncated, the percentages and the
// halves taken, the angle's cosine and sine formed once.  The module, the
// tests and the benchmark all build their records here.
GradientParams make_gradient_params(const CallArguments& a);

}  // namespace quenvaro

#endif
