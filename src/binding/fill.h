// Painting a whole buffer from a parameter record.
#ifndef QUENVARO_BINDING_FILL_H
#define QUENVARO_BINDING_FILL_H

#include <cstdint>

#include "render/gradient_params.h"

namespace quenvaro {

// The loop bounds: width and height truncated toward zero to 32 bits.  A
// value below 1, a NaN or an infinity gives a bound below 1 and paints
// nothing.
std::int32_t fill_columns(const GradientParams& p);
std::int32_t fill_rows(const GradientParams& p);

// Paints every pixel of the buffer with its gradient colour, keeping its
// alpha byte; returns when all workers are done.
void fill_gradient(const GradientParams& p);

}  // namespace quenvaro

#endif
