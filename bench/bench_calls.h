// What both benchmarks paint: the call, and the fill it is compared with.
#ifndef QUENVARO_BENCH_BENCH_CALLS_H
#define QUENVARO_BENCH_BENCH_CALLS_H

#include <cstdint>

#include "fill/fill.h"
#include "fill/kernel_builds.h"
#include "fill/pixel_buffer.h"
#include "render/call_arguments.h"
#include "render/gradient_params.h"

namespace bench {

// A call as a script would make it: soft transitions, a cycle and a half,
// tilted, repeating, with an offset and a moved cyan point.
inline quenvaro::CallArguments call_arguments(int width, int height, bool radial)
{
    return {static_cast<double>(width), static_cast<double>(height), 60, 1.5, 0.5, 0,
            radial ? 1.0 : 0.0, 10, 1, 0.05};
}

inline quenvaro::GradientParams call_params(int width, int height, bool radial)
{
    return quenvaro::make_gradient_params(call_arguments(width, height, radial));
}

// A build's kernel alone (no band rows, no copies) under one OpenMP loop
// with a static schedule, as the fill ran before it had a pool of its own:
// `threads` workers, no more than there are strips.
inline void openmp_fill(const quenvaro::GradientParams& p, const quenvaro::PixelBuffer& b,
                        int threads,
                        const quenvaro::KernelBuild& build = quenvaro::chosen_kernel_build())
{
    constexpr int kStrip = quenvaro::kStripWidth;
    const quenvaro::StripJob job{p, b, 0, false, false};
    const quenvaro::StripWalk walk = build.pick(quenvaro::walk_switches(p, b));
    const int strips = (b.columns + kStrip - 1) / kStrip;
#pragma omp parallel for schedule(static) num_threads(threads < strips ? threads : strips)
    for (int strip = 0; strip < strips; ++strip) {
        const int x0 = strip * kStrip;
        walk(job, x0, b.columns - x0 < kStrip ? b.columns - x0 : kStrip);
    }
}

// What openmp_fill runs, on the pool instead: the kernel alone.
inline quenvaro::FillOptions kernel_alone(int threads)
{
    quenvaro::FillOptions o;
    o.max_threads = threads;
    o.reuse = false;
    o.band_rows = quenvaro::Choice::off;
    o.row_copies = quenvaro::Choice::off;
    return o;
}

}  // namespace bench

#endif
