// The table of kernel builds and the choice among them.
#include "fill/kernel_builds.h"

#include "render/gradient.h"

namespace quenvaro {

namespace {

bool always() { return true; }

// Best first.  Each build is exact, so the order is by speed alone.
const KernelBuild kBuilds[] = {
#ifdef QUENVARO_NATIVE
    // The building machine's instructions: runs where it was built.
#if defined(__x86_64__) || defined(__i386__)
    {"native", always, native::strip_walk, native::hue_row, &native::copies},
#else
    {"native", always, native::strip_walk, nullptr, &native::copies},
#endif
#endif
#if defined(__x86_64__) || defined(__i386__)
    // Written with intrinsics: no vectoriser decides its speed.
    {"avx2", cpu_runs_avx2, avx2::strip_walk, avx2::hue_row, &avx2::copies},
#endif
    // The portable kernel as every CPU of the target runs it.
    {"baseline", always, baseline::strip_walk, nullptr, &baseline::copies},
};

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
// The compiler's check includes the operating system saving the wide
// registers.
bool cpu_runs_avx2()
{
    __builtin_cpu_init();  // in case this runs before the constructors have
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

WalkSwitches walk_switches(const GradientParams& p, const PixelBuffer& b)
{
    return WalkSwitches{p.radial != 0, repeats(p), reverses(p), b.order};
}

KernelTable kernel_builds()
{
    return KernelTable{kBuilds, sizeof kBuilds / sizeof kBuilds[0]};
}

const KernelBuild& chosen_kernel_build()
{
    static const KernelBuild* const chosen = [] {
        for (const KernelBuild& b : kBuilds)
            if (b.runs_here())
                return &b;
        return &kBuilds[sizeof kBuilds / sizeof kBuilds[0] - 1];
    }();
    return *chosen;
}

}  // namespace quenvaro
