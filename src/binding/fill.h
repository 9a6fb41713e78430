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
// alpha byte; returns when all workers are done.  The fastest walk this CPU
// runs; every walk paints the same bits.
void fill_gradient(const GradientParams& p);

// The plain walk, kept as the reference: scalar, one pixel at a time, column
// after column and row 0 first within each.
void fill_gradient_plain(const GradientParams& p);

// The builds of the fast walk's kernel.  Internal: the module exports
// nothing but its loader, so only the tests and the benchmark, which link
// the fill directly, can force one.
enum class FillPath {
    automatic,  // what fill_gradient takes: native if built, else AVX2 if the CPU has it
    baseline,   // x86-64 as every 64-bit CPU runs it (SSE2)
    avx2,       // AVX2, chosen at run time
    native,     // the building machine's own instruction set (QUENVARO_NATIVE)
};

// Whether this build and this CPU can run a path.  automatic and baseline
// always can.
bool fill_path_available(FillPath path);

// The fast walk on a given path; a path that is not available paints with
// automatic instead.
void fill_gradient_on(const GradientParams& p, FillPath path);

// The path that automatic stands for here.
FillPath fill_path_chosen();

}  // namespace quenvaro

#endif
