// The table of kernel builds and the choice among them.
#include "fill/kernel_builds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gradient.h"

namespace quenvaro {

// The rows of this binary, each in the namespace of its name.
namespace baseline { QUENVARO_KERNEL_ENTRY_POINTS }
#if defined(__x86_64__) || defined(__i386__)
namespace avx2 { QUENVARO_INTRINSICS_ENTRY_POINTS }
namespace avx512 { QUENVARO_INTRINSICS_ENTRY_POINTS }
#endif
#if defined(__aarch64__)
namespace neon { QUENVARO_INTRINSICS_ENTRY_POINTS }
#endif
#if defined(__EMSCRIPTEN__)
namespace simd128 { QUENVARO_INTRINSICS_ENTRY_POINTS }
#endif
#ifdef QUENVARO_NATIVE
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
namespace native { QUENVARO_INTRINSICS_ENTRY_POINTS }
#else
namespace native { QUENVARO_KERNEL_ENTRY_POINTS }
#endif
#endif

namespace {

bool always() { return true; }

// Best first.  Each build is exact, so the order is by speed alone.
const KernelBuild kBuilds[] = {
#ifdef QUENVARO_NATIVE
    // The building machine's instructions: runs where it was built.
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
    {"native", always, native::strip_walk, native::hue_row, &native::copies},
#else
    {"native", always, native::strip_walk, nullptr, &native::copies},
#endif
#endif
#if defined(__x86_64__) || defined(__i386__)
    // Written with intrinsics: no vectoriser decides its speed.  Eight
    // lanes where the CPU has them, else four.
    {"avx512", cpu_runs_avx512, avx512::strip_walk, avx512::hue_row, &avx512::copies},
    {"avx2", cpu_runs_avx2, avx2::strip_walk, avx2::hue_row, &avx2::copies},
#endif
#if defined(__aarch64__)
    // Two lanes of Advanced SIMD, which every aarch64 CPU has.
    {"neon", always, neon::strip_walk, neon::hue_row, &neon::copies},
#endif
#if defined(__EMSCRIPTEN__)
    // Two lanes of WebAssembly's SIMD, which the whole engine is built for.
    {"simd128", always, simd128::strip_walk, simd128::hue_row, &simd128::copies},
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

bool cpu_runs_avx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0
           && __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}
#endif

WalkSwitches walk_switches(const GradientParams& p, const PixelBuffer& b)
{
    return WalkSwitches{p.shape, p.repeat, p.reverse, b.order};
}

KernelTable kernel_builds()
{
    return KernelTable{kBuilds, sizeof kBuilds / sizeof kBuilds[0]};
}

KernelChoice choose_kernel_build(const char* requested)
{
    KernelChoice c{nullptr, ""};
    const KernelBuild* named = nullptr;
    for (const KernelBuild& b : kBuilds) {
        const bool runs = b.runs_here();
        if (c.build == nullptr && runs && (requested == nullptr || *requested == '\0'))
            c.build = &b;
        if (requested != nullptr && std::strcmp(requested, b.name) == 0) {
            named = &b;
            if (runs)
                c.build = &b;
        }
    }
    if (c.build != nullptr)
        return c;
    // Refused: why, then the rows that run here (the last row always does).
    // At most 40 bytes of the value, so that the list always fits.
    std::size_t n = static_cast<std::size_t>(std::snprintf(
        c.refusal, sizeof c.refusal, "QUENVARO_KERNEL=%.40s names %s; the builds that run here are",
        requested, named != nullptr ? "a build this CPU cannot run" : "no kernel build"));
    const char* separator = ": ";
    for (const KernelBuild& b : kBuilds)
        if (b.runs_here() && n < sizeof c.refusal) {
            n += static_cast<std::size_t>(
                std::snprintf(c.refusal + n, sizeof c.refusal - n, "%s%s", separator, b.name));
            separator = ", ";
        }
    return c;
}

const KernelChoice& kernel_choice()
{
    static const KernelChoice choice = choose_kernel_build(std::getenv("QUENVARO_KERNEL"));
    return choice;
}

const KernelBuild& chosen_kernel_build()
{
    static const KernelBuild* const chosen = [] {
        const KernelBuild* b = kernel_choice().build;
        return b != nullptr ? b : choose_kernel_build(nullptr).build;
    }();
    return *chosen;
}

}  // namespace quenvaro
