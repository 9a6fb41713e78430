// The fast walk and the choice of its build at run time.
//
// This file is compiled with -fno-trapping-math (src/CMakeLists.txt).  The
// render functions pick among values formed in the arms of ?:, and while GCC
// honours floating-point traps it will not evaluate an arm the source does
// not take, so the loop keeps its branches and does not vectorise.  The flag
// says no trap is ever enabled, which holds: nothing in the module or its
// host turns one on.  It changes no value: NaNs, infinities and signed zeros
// are still honoured, the rounding mode is still assumed to be the default,
// and nothing is reassociated, contracted or replaced by a reciprocal.
#include "binding/fill.h"

#include <algorithm>
#include <cstdint>

#include <omp.h>

#include "binding/fill_strips.h"
#include "render/floor.h"
#include "render/gradient.h"

namespace quenvaro {

namespace {

// Each build is a target attribute on a small entry point rather than
// target_clones: the builds differ in their floor too, and no ifunc symbol
// is added to the module.
//
// The kernel built for baseline x86-64.  floor has no instruction there, so
// the kernel uses exact_floor, which vectorises.
struct BaselineKernel {
    template <bool Radial, bool Repeat, bool Reverse>
    static void walk(const StripJob& job, std::int32_t x0, std::int32_t count)
    {
        walk_strip<Radial, Repeat, Reverse, SelectFloor>(job, x0, count);
    }
};

// The same kernel for AVX2, where floor is one instruction (vroundpd).  No
// FMA: the target names AVX2 alone, and -ffp-contract=off would forbid
// fusing anyway.
struct Avx2Kernel {
    template <bool Radial, bool Repeat, bool Reverse>
    __attribute__((target("avx2"))) static void walk(const StripJob& job, std::int32_t x0,
                                                     std::int32_t count)
    {
        walk_strip<Radial, Repeat, Reverse, LibraryFloor>(job, x0, count);
    }
};

// Whether the CPU and the operating system run AVX2 (the runtime's check
// includes the OS saving the wide registers).  Asked once.
bool cpu_has_avx2()
{
    static const bool has = [] {
        __builtin_cpu_init();  // in case this runs before the constructors have
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#ifdef QUENVARO_NATIVE
constexpr bool kNativeBuilt = true;
#else
constexpr bool kNativeBuilt = false;
#endif

// The fast walk: the columns cut into strips of kStripWidth, the strips
// shared out by one static schedule, so each worker owns a contiguous run of
// columns.  A worker walks each of its strips down from row 0, a row stride
// per step; the last strip of the image may be narrower.
void fill_strips(const GradientParams& p, StripWalk walk)
{
    const std::int32_t cols = fill_columns(p);
    const std::int32_t rows = fill_rows(p);
    if (cols < 1 || rows < 1)
        return;
    const StripJob job{p, rows, cols};
    const std::int64_t strips = (static_cast<std::int64_t>(cols) + kStripWidth - 1) / kStripWidth;
    // Workers beyond the number of strips would get no columns; they are
    // not woken at all.
    const int workers = static_cast<int>(std::min<std::int64_t>(strips, omp_get_max_threads()));

#pragma omp parallel for schedule(static) num_threads(workers)
    for (std::int64_t s = 0; s < strips; ++s) {
        const std::int64_t x0 = s * kStripWidth;
        const std::int64_t count = std::min<std::int64_t>(kStripWidth, cols - x0);
        walk(job, static_cast<std::int32_t>(x0), static_cast<std::int32_t>(count));
    }
}

}  // namespace

FillPath fill_path_chosen()
{
    if (kNativeBuilt)
        return FillPath::native;
    return cpu_has_avx2() ? FillPath::avx2 : FillPath::baseline;
}

bool fill_path_available(FillPath path)
{
    switch (path) {
    case FillPath::automatic:
    case FillPath::baseline:
        return true;
    case FillPath::avx2:
        return cpu_has_avx2();
    case FillPath::native:
        return kNativeBuilt;
    }
    return false;
}

void fill_gradient_on(const GradientParams& p, FillPath path)
{
    if (path == FillPath::automatic || !fill_path_available(path))
        path = fill_path_chosen();
    const bool radial = p.radial != 0;
    const bool repeat = repeats(p);
    const bool reverse = reverses(p);
    StripWalk walk = nullptr;
    switch (path) {
#ifdef QUENVARO_NATIVE
    case FillPath::native:
        walk = native_strip_walk(radial, repeat, reverse);
        break;
#endif
    case FillPath::avx2:
        walk = pick_strip_walk<Avx2Kernel>(radial, repeat, reverse);
        break;
    default:
        walk = pick_strip_walk<BaselineKernel>(radial, repeat, reverse);
        break;
    }
    fill_strips(p, walk);
}

void fill_gradient(const GradientParams& p)
{
    fill_gradient_on(p, FillPath::automatic);
}

}  // namespace quenvaro
