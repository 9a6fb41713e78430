// The builds of the fast walk's kernel in this binary, as one table, best
// first.  The dispatch takes the first row that runs on this CPU; the path
// tests and the benchmark go through the same rows.  A row is a kernel
// source (kernel_portable.cpp, or kernel_intrinsics.cpp over a lanes
// header) compiled for one instruction set into the row's namespace
// (cmake/KernelRows.cmake), and one line in kernel_builds.cpp.
#ifndef QUENVARO_FILL_KERNEL_BUILDS_H
#define QUENVARO_FILL_KERNEL_BUILDS_H

#include <cstddef>
#include <cstdint>

#include "fill/pixel_buffer.h"
#include "render/gradient_params.h"

namespace quenvaro {

// Columns per strip: 16 words are one 64-byte cache line, and four AVX2
// vectors of doubles.  Measured on one core with both compilers: 8 and 32
// no faster than 16, 4 clearly slower with g++.
constexpr std::int32_t kStripWidth = 16;

// What a strip walk needs of one call, fixed before the walk.
struct StripJob {
    GradientParams p;    // a copy: stores into the buffer cannot alias it
    PixelBuffer buffer;  // the walk paints rows first_row .. buffer.rows - 1
    std::int32_t first_row;
    // A row whose hue positions have the previous row's bits copies its
    // colours (in the builds that can tell): switched on for calls whose
    // rows may repeat, so that it costs nothing elsewhere.
    bool copy_same_rows;
    // Rows that lie in one colour band are found and painted with that
    // band's ramps alone (in the builds that can): worth it when a strip's
    // row spans a small part of the cycle.
    bool band_rows;
    // The call's colour table (fill/colour_table.h), or null: the builds
    // that can look a pixel's colour up there where its cell is certain.
    const std::uint32_t* colour_table = nullptr;
};

// Paints `count` (1..kStripWidth) adjacent columns from x0 down the job's
// rows.
using StripWalk = void (*)(const StripJob& job, std::int32_t x0, std::int32_t count);

// The call's choices that each build makes constants of its kernel: one
// instance per combination.
struct WalkSwitches {
    Shape shape;
    bool repeat;
    bool reverse;
    PixelOrder order;  // the buffer's
};

WalkSwitches walk_switches(const GradientParams& p, const PixelBuffer& b);

// The colour step of a build alone: kStripWidth hue positions, as one row
// of a strip, to words of the order bgra under the words' own alpha.  With
// band rows, `guess` is the band tried first, as a walk tries the band of
// the row above (0 to 9; -1 for none).
using HueRow = void (*)(const double* hues, double softness, double cyan_shift, bool band_rows,
                        int guess, std::uint32_t* words);

// A build's copies of colours it has painted into the n words from `to` on,
// each word keeping its own alpha bits (`alpha`: the buffer's order's
// alpha_bits): where the paths that paint once and copy spend the time the
// kernel does not.  What they read never overlaps those n words.
struct WordCopies {
    // to[i] given the colour of from[i].
    void (*forward)(std::uint32_t* to, const std::uint32_t* from, std::int32_t n,
                    std::uint32_t alpha);
    // to[i] given the colour of from[-i]: a row read backwards.
    void (*reversed)(std::uint32_t* to, const std::uint32_t* from, std::int32_t n,
                     std::uint32_t alpha);
    // to[i] given `colour` (colour bits alone).
    void (*constant)(std::uint32_t* to, std::uint32_t colour, std::int32_t n, std::uint32_t alpha);
};

// One row of the table.
struct KernelBuild {
    const char* name;
    bool (*runs_here)();                 // this CPU and operating system run it
    StripWalk (*pick)(WalkSwitches s);   // the build's instance for a call
    HueRow hue_row;                      // null where the colour step is hue_to_rgb's
    const WordCopies* copies;            // the build's own, with its instructions
};

// The rows, best first; the last is the portable baseline, which runs
// everywhere.
struct KernelTable {
    const KernelBuild* rows;
    std::size_t count;
};
KernelTable kernel_builds();

// What a value of QUENVARO_KERNEL chooses: the row of that name when this
// CPU runs it; the first row that runs here when the value is null or
// empty; otherwise nothing, and a message that says why and names the rows
// that run here.  A plain struct: the module's loader raises a Lua error
// with the message while it is alive.
struct KernelChoice {
    const KernelBuild* build;  // null: refused
    char refusal[256];         // "" unless refused
};
KernelChoice choose_kernel_build(const char* requested);

// choose_kernel_build of the environment's QUENVARO_KERNEL, read once, at
// the first call: a reporter's way to run every call on one row and see
// whether a fault follows the kernel.
const KernelChoice& kernel_choice();

// What every call of the module uses: kernel_choice()'s row, or the first
// row that runs here where that is refused (the module's loader refuses to
// load then, so only a C++ caller meets it).
const KernelBuild& chosen_kernel_build();

// What every kernel source defines in its row's namespace: the walk's
// instance for a call's switches and the row's copies (kernel_builds.cpp
// declares each row's beside its line of the table).
#define QUENVARO_KERNEL_ENTRY_POINTS      \
    StripWalk strip_walk(WalkSwitches s); \
    extern const WordCopies copies;

// What the lanes kernel (kernel_intrinsics.cpp) adds: its colour step
// alone.
#define QUENVARO_INTRINSICS_ENTRY_POINTS                                               \
    QUENVARO_KERNEL_ENTRY_POINTS                                                       \
    void hue_row(const double* hues, double softness, double cyan_shift, bool band_rows, \
                 int guess, std::uint32_t* words);

#if defined(__x86_64__) || defined(__i386__)
// Whether the CPU and the operating system run AVX2, and AVX-512 F, DQ, VL
// and BW.
bool cpu_runs_avx2();
bool cpu_runs_avx512();
#endif

}  // namespace quenvaro

#endif
