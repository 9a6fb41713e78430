// Painting a buffer from a parameter record.
#ifndef QUENVARO_FILL_FILL_H
#define QUENVARO_FILL_FILL_H

#include <cstdint>

#include "fill/kernel_builds.h"
#include "fill/pixel_buffer.h"
#include "pool/worker_pool.h"
#include "render/gradient_params.h"

namespace quenvaro {

enum class Choice { automatic, on, off };

struct FillOptions {
    // How many threads a call takes (wait_policy::CallDemand).
    int max_threads = 0;  // 0: as many as the pool allows
    std::int64_t pixels_per_thread = wait_policy::kPixelsPerThread;
    std::int64_t wake_pixels = wait_policy::kWakePixels;  // 0: always take them all
    std::int64_t part_pixels = wait_policy::kPartPixels;  // a claimed part at least
    // Paint once and copy where the call repeats its bits (below); off:
    // every pixel from its own terms.
    bool reuse = true;
    // The kernel's band rows (WalkSwitches); automatic: from how far the
    // hue moves across a strip's row.
    Choice band_rows = Choice::automatic;
    // The kernel's copies of rows with the previous row's hue positions
    // (StripJob); automatic: for calls whose rows may repeat.
    Choice row_copies = Choice::automatic;
    // The intrinsics kernel's linear colours looked up in a table of the
    // call's where certain (colour_table.h), for calls whose softness and
    // cyan shift admit one; automatic: for the calls without band rows
    // (whose strips' rows mix bands) and without row copies, and built only
    // for numbers asked for again (TableWant).  Measured on one core (docs/speed.md,
    // "The colour table"), the lookups beat the kernel's colour step where
    // rows mix bands, at every size, and lose to its band rows.
    Choice colour_table = Choice::automatic;
};

// How a fast walk paints a call.  Each path paints the plain walk's bits.
enum class FillPath {
    strips,         // every pixel through the kernel
    constant,       // one colour for all: the scale is 0 and every position finite
    mirror,         // radial, whole-number sizes: a quarter painted, three copied
    repeated_rows,  // linear: runs of rows with the same row term painted once
};

struct FillPlan {
    FillPath path;
    bool band_rows;
    bool row_copies;
    bool colour_table;
};

// The path and the kernel's switch fill_gradient_with takes for a call.
FillPlan plan_fill(const GradientParams& p, const PixelBuffer& b, const FillOptions& options = {});

// Paints every word of the buffer's columns and rows with its gradient
// colour in the buffer's byte order, keeping its alpha byte, with the kernel
// build every call uses (chosen_kernel_build); returns when every pixel is
// painted.  The words between one row's last column and the next row's
// first are not touched.
void fill_gradient(const GradientParams& p, const PixelBuffer& b);

// The fast walk: the columns cut into strips of kStripWidth, the strips
// into parts that the call's threads claim as they are free; each strip
// walked down from row 0, on the path plan_fill gives.  Returns the number of threads that painted.
int fill_gradient_with(const GradientParams& p, const PixelBuffer& b, const KernelBuild& build,
                       const FillOptions& options = {});

// The plain walk, kept as the reference: one pixel at a time, the columns
// cut into parts that the call's threads claim, each column walked down
// from row 0.  Returns the number of threads that painted.
int fill_gradient_plain(const GradientParams& p, const PixelBuffer& b,
                        const FillOptions& options = {});

// Hands a walk over `items` columns, strips or rows of b to the pool, which
// cuts it into parts that the call's threads claim (worker_pool.h).
int run_fill(const PixelBuffer& b, std::int64_t items, const FillOptions& options,
             RunFunction run, const void* context);

}  // namespace quenvaro

#endif
