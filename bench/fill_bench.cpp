// Mpix/s of the fill: the production fill (the fast walk on the build this
// CPU takes, on the worker pool, with its reuse of repeated bits), the same
// in the byte order rgba and on a rectangle of a padded image, every build
// of the kernel table painting every pixel itself (no reuse: the kernel
// alone), and so the kernel as it was before the intrinsics kernel
// (avx2-auto: the portable kernel compiled for AVX2, built here alone),
// the production kernel under an OpenMP parallel loop instead of the pool,
// the plain walk, and a constant fill that keeps alpha (the memory traffic
// alone: every word read and written once, in the same strips and order as
// the fast walk).  The ordinary call at four sizes, calls of other kinds at
// the two large ones, both shapes, on one thread and on all; on all
// threads, as many one-thread fills side by side, each on a buffer of its
// own (independent: the machine's own limit for the call), and the
// production fill and the constant fill at 7680x4320 (where the constant
// fill is the memory's limit).  After the runs, a table of the rates and
// their ratios.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_calls.h"
#include "fill/fill.h"
#include "fill/kernel_builds.h"
#include "pool/worker_pool.h"
#include "render/call_arguments.h"
#include "render/gradient_params.h"

#if defined(__x86_64__) || defined(__i386__)
namespace quenvaro {
namespace avx2_auto { QUENVARO_KERNEL_ENTRY_POINTS }
}  // namespace quenvaro
#endif

namespace {

using quenvaro::GradientParams;
using quenvaro::KernelBuild;
using quenvaro::PixelBuffer;

struct Size {
    int width, height;
};

const Size kSizes[] = {{64, 64}, {256, 256}, {1920, 1080}, {3840, 2160}, {7680, 4320}};
constexpr int kLargestWidth = 7680;  // measured by few walks, on all threads
// Every build measured: the table's rows, then the benchmark's own.
std::vector<const KernelBuild*> builds()
{
    std::vector<const KernelBuild*> all;
    const quenvaro::KernelTable table = quenvaro::kernel_builds();
    for (std::size_t i = 0; i < table.count; ++i)
        all.push_back(&table.rows[i]);
#if defined(__x86_64__) || defined(__i386__)
    static const KernelBuild avx2_auto{"avx2-auto", quenvaro::cpu_runs_avx2,
                                       quenvaro::avx2_auto::strip_walk, nullptr,
                                       &quenvaro::avx2_auto::copies};
    all.push_back(&avx2_auto);
#endif
    return all;
}

// "fill", "rgba" and "rect", then each build by its name, then these (the
// ordinary call only).
const char* const kOtherWalks[] = {"pool", "openmp", "plain", "constant", "memory", "independent"};

// The ordinary call (bench_calls.h) and calls of other kinds, each the
// ordinary one with one thing changed.
struct CallKind {
    const char* name;
    double scale;        // NaN: the ordinary call's
    double angle;        // NaN: the ordinary call's
    double size_offset;  // added to both sizes: a fractional size
    bool straight;       // straight ramps, one cycle, no offset, no cyan shift
};

const double kSame = std::nan("");
const CallKind kCallKinds[] = {
    {"ordinary", kSame, kSame, 0, false},      {"scale1e6", 1e6, kSame, 0, false},
    {"angle0", kSame, 0, 0, false},            {"angle90", kSame, M_PI / 2, 0, false},
    {"scale0", 0, kSame, 0, false},            {"fractional", kSame, kSame, -0.5, false},
    {"straight", 1, 0.5, 0, true},             {"straight-fractional", 1, 0.5, -0.5, true},
};

bool ordinary(const CallKind& c)
{
    return c.name == kCallKinds[0].name;
}

const KernelBuild* build_named(const std::string& name)
{
    for (const KernelBuild* b : builds())
        if (name == b->name)
            return b;
    return nullptr;
}

std::vector<std::string> walk_names()
{
    std::vector<std::string> names{"fill", "table-off", "table-on", "rgba", "rect"};
    // The production fill as it was before the AVX-512 row, beside it.
    const KernelBuild* avx2 = build_named("avx2");
    if (avx2 != nullptr && avx2->runs_here() && avx2 != &quenvaro::chosen_kernel_build())
        names.push_back("fill-avx2");
    for (const KernelBuild* b : builds())
        if (b->runs_here())
            names.push_back(b->name);
    for (const char* w : kOtherWalks)
        names.push_back(w);
    return names;
}

// Which walks a call kind is measured with, at which sizes and threads.
bool measured(const std::string& walk, const CallKind& c, Size s, int threads, int all_threads)
{
    const bool all = threads == all_threads && threads > 1;
    if (walk == "independent")  // the calls the pool's targets name
        return all && s.width >= 1920 && s.width < kLargestWidth
               && (ordinary(c) || c.name == std::string("straight") || c.name == std::string("fractional"));
    if (walk == "memory")
        return all && s.width >= 1920 && ordinary(c);
    if (s.width >= kLargestWidth)
        return all && (walk == "fill" || walk == "constant")
               && (ordinary(c) || c.name == std::string("straight"));
    if (ordinary(c))
        return true;
    if (s.width < 1920 && std::getenv("QUENVARO_BENCH_SMALL_CALLS") == nullptr)
        return false;
    for (const char* w : kOtherWalks)
        if (walk == w)
            return false;
    return walk != "baseline" && walk != "rgba" && walk != "rect";
}

GradientParams params_of(const CallKind& c, Size s, quenvaro::Shape shape)
{
    quenvaro::CallArguments a =
        bench::call_arguments(s.width, s.height, shape != quenvaro::Shape::linear);
    a.width += c.size_offset;
    a.height += c.size_offset;
    if (!std::isnan(c.scale))
        a.scale = c.scale;
    if (!std::isnan(c.angle))
        a.angle = c.angle;
    if (c.straight) {
        a.softness = 100;
        a.hue_offset = 0;
        a.cyan_shift = 0;
    }
    quenvaro::GradientOptions g = quenvaro::read_call_arguments(a);
    g.shape = shape;
    return quenvaro::make_gradient_params(a.width, a.height, g);
}

const char* const kShapes[] = {"linear", "radial", "conic"};

quenvaro::Shape shape_named(const std::string& name)
{
    return name == "radial" ? quenvaro::Shape::radial
           : name == "conic" ? quenvaro::Shape::conic
                             : quenvaro::Shape::linear;
}

constexpr int kStrip = quenvaro::kStripWidth;  // the fast walk's strips

int strips_of(Size s)
{
    return (s.width + kStrip - 1) / kStrip;
}

// The memory bound: the fast walk's strips, down the rows, a constant
// colour under each word's own alpha.
void constant_strip(std::uint32_t* pixels, Size s, int strip)
{
    const int x0 = strip * kStrip;
    const int count = s.width - x0 < kStrip ? s.width - x0 : kStrip;
    std::uint32_t* line = pixels + x0;
    for (int y = 0; y < s.height; ++y, line += s.width)
        for (int j = 0; j < count; ++j)
            line[j] = (line[j] & 0xFF000000u) | 0x0040C0E0u;
}

struct ConstantJob {
    std::uint32_t* pixels;
    Size size;
};

// On the pool, cut as the fill cuts its strips.
void constant_fill(std::uint32_t* pixels, Size s, int threads)
{
    const ConstantJob job{pixels, s};
    const PixelBuffer b{pixels, s.width, s.height, s.width};
    quenvaro::FillOptions options;
    options.max_threads = threads;
    quenvaro::run_fill(
        b, strips_of(s), options,
        [](const void* context, std::int64_t first, std::int64_t end) {
            const ConstantJob& j = *static_cast<const ConstantJob*>(context);
            for (std::int64_t strip = first; strip < end; ++strip)
                constant_strip(j.pixels, j.size, static_cast<int>(strip));
        },
        &job);
}

// `threads` one-thread fills side by side, each host thread painting its
// own buffer frame after frame for a while: their rates summed, the most
// this machine paints of the call on that many threads, which no way of
// sharing one frame among them can pass.  Each thread's rate is its frames
// over its own time, so that a thread still finishing a frame costs the
// others nothing.
void run_independent(benchmark::State& state, const CallKind& call, Size size, quenvaro::Shape shape,
                     int threads)
{
    constexpr auto kSlice = std::chrono::milliseconds(200);
    const GradientParams p = params_of(call, size, shape);
    std::vector<std::vector<std::uint32_t>> buffers(
        threads, std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) * size.height));
    quenvaro::FillOptions one;
    one.max_threads = 1;
    double summed = 0;
    for (auto _ : state) {
        // Every thread starts at once, when the last of them is ready.
        std::vector<double> rates(threads);
        std::vector<std::thread> painters;
        std::atomic<int> ready{0};
        for (int t = 0; t < threads; ++t)
            painters.emplace_back([&, t] {
                const PixelBuffer b = quenvaro::call_buffer(buffers[t].data(), p);
                ++ready;
                while (ready.load() < threads)
                    std::this_thread::yield();
                const auto start = std::chrono::steady_clock::now();
                auto now = start;
                long frames = 0;
                for (; now - start < kSlice; now = std::chrono::steady_clock::now(), ++frames)
                    quenvaro::fill_gradient_with(p, b, quenvaro::chosen_kernel_build(), one);
                rates[t] = 1e-6 * b.columns * b.rows * frames
                           / std::chrono::duration<double>(now - start).count();
            });
        for (std::thread& t : painters)
            t.join();
        for (double r : rates)
            summed += r;
    }
    state.counters["Mpix/s"] = benchmark::Counter(summed, benchmark::Counter::kAvgIterations);
}

// The memory's limit: every word read and written in place once, keeping
// its alpha, row after row (the order the hardware prefetchers follow best),
// the rows in parts on the pool, with the build's own word copies.
void memory_pass(std::uint32_t* pixels, Size s, int threads)
{
    struct Job {
        const PixelBuffer buffer;
        const quenvaro::WordCopies* copies;
    };
    const Job job{PixelBuffer{pixels, s.width, s.height, s.width}, quenvaro::chosen_kernel_build().copies};
    quenvaro::FillOptions options;
    options.max_threads = threads;
    quenvaro::run_fill(
        job.buffer, s.height, options,
        [](const void* context, std::int64_t first, std::int64_t end) {
            const Job& j = *static_cast<const Job*>(context);
            for (std::int64_t y = first; y < end; ++y)
                j.copies->constant(&j.buffer.at(0, static_cast<std::int32_t>(y)), 0x0040C0E0u,
                                   j.buffer.columns, 0xFF000000u);
        },
        &job);
}

void run_walk(benchmark::State& state, std::string walk, const CallKind& call, Size size,
              quenvaro::Shape shape, int threads)
{
    if (walk == "independent")
        return run_independent(state, call, size, shape, threads);
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(size.width) * size.height);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint32_t>(i * 0x01000193u) & 0xFF000000u;
    const GradientParams p = params_of(call, size, shape);
    const PixelBuffer b = quenvaro::call_buffer(buffer.data(), p);
    PixelBuffer rgba = b;
    rgba.order = quenvaro::PixelOrder::rgba;
    // As many pixels in a rectangle of an image 1/16 wider and taller, its
    // rows 1/8 longer still: the strides of a padded frame.
    std::vector<std::uint32_t> frame;
    PixelBuffer rect = b;
    GradientParams rect_p = p;
    if (walk == "rect") {
        const int margin_x = size.width / 16, margin_y = size.height / 16;
        const int frame_w = size.width + margin_x, frame_h = size.height + margin_y;
        const std::int64_t stride = frame_w + frame_w / 8;
        frame.assign(static_cast<std::size_t>(stride) * frame_h, 0xFF000000u);
        const quenvaro::ImageRectangle r{frame.data(), stride, quenvaro::PixelOrder::bgra,
                                         margin_x / 2, margin_y / 2, size.width, size.height};
        rect = quenvaro::rectangle_buffer(r);
        rect_p = params_of(call, size, shape);
    }
    quenvaro::FillOptions options;
    options.max_threads = threads;
    quenvaro::FillOptions table_off = options, table_on = options;
    table_off.colour_table = quenvaro::Choice::off;
    table_on.colour_table = quenvaro::Choice::on;
    quenvaro::FillOptions every_pixel = options;
    every_pixel.reuse = false;
    const quenvaro::FillOptions kernel_alone = bench::kernel_alone(threads);
    const KernelBuild* build = build_named(walk);
    const KernelBuild* avx2 = build_named("avx2");  // fill-avx2's, looked up once
    for (auto _ : state) {
        if (walk == "fill")
            quenvaro::fill_gradient_with(p, b, quenvaro::chosen_kernel_build(), options);
        else if (walk == "table-off")
            quenvaro::fill_gradient_with(p, b, quenvaro::chosen_kernel_build(), table_off);
        else if (walk == "table-on")
            quenvaro::fill_gradient_with(p, b, quenvaro::chosen_kernel_build(), table_on);
        else if (walk == "rgba")
            quenvaro::fill_gradient_with(p, rgba, quenvaro::chosen_kernel_build(), options);
        else if (walk == "rect")
            quenvaro::fill_gradient_with(rect_p, rect, quenvaro::chosen_kernel_build(), options);
        else if (walk == "fill-avx2")
            quenvaro::fill_gradient_with(p, b, *avx2, options);
        else if (build != nullptr)
            quenvaro::fill_gradient_with(p, b, *build, every_pixel);
        else if (walk == "pool")
            quenvaro::fill_gradient_with(p, b, quenvaro::chosen_kernel_build(), kernel_alone);
        else if (walk == "openmp")
            bench::openmp_fill(p, b, threads);
        else if (walk == "plain")
            quenvaro::fill_gradient_plain(p, b, options);
        else if (walk == "memory")
            memory_pass(buffer.data(), size, threads);
        else
            constant_fill(buffer.data(), size, threads);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] = benchmark::Counter(
        1e-6 * b.columns * b.rows, benchmark::Counter::kIsIterationInvariantRate);
}

// One thread, and all of them (once, when that is one too).
std::vector<int> thread_counts(int all_threads)
{
    if (all_threads == 1)
        return {1};
    return {1, all_threads};
}

std::string run_name(const std::string& walk, const CallKind& c, const char* shape, Size s,
                     int threads)
{
    return std::string(walk) + "/" + c.name + "/" + shape + "/" + std::to_string(s.width) + "x"
           + std::to_string(s.height) + "/threads:" + std::to_string(threads);
}

// The console report, and each run's Mpix/s kept for the table (the median
// when the runs are repeated).
class RateReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto c = run.counters.find("Mpix/s");
            if (c == run.counters.end() || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                rate[name] = c->second.value;
            else if (run.run_type == Run::RT_Iteration && rate.count(name + "#median") == 0)
                rate[name] = c->second.value;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                rate[name + "#median"] = 1;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// A rate or a ratio, or "-" where a run was filtered out.
std::string cell(double v, const char* format)
{
    if (!(v > 0) || std::isinf(v))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

void print_table(const RateReporter& r, const std::vector<std::string>& walks, int all_threads)
{
    // Ratios of a walk's rate to another's.
    const std::pair<const char*, const char*> ratios[] = {
        {"fill", "table-off"}, {"table-on", "table-off"}, {"fill", "fill-avx2"},
        {"fill", "avx2-auto"}, {"avx2", "avx2-auto"}, {"rgba", "fill"}, {"rect", "fill"},
        {"pool", "openmp"}, {"fill", "openmp"}, {"fill", "plain"}, {"fill", "constant"},
        {"fill", "memory"}, {"fill", "independent"}};
    std::printf("\n| call | shape | size | threads |");
    for (const std::string& w : walks)
        std::printf(" %s Mpix/s |", w.c_str());
    for (const auto& q : ratios)
        std::printf(" %s / %s |", q.first, q.second);
    std::printf("\n|---|---|---|---|");
    for (std::size_t i = 0; i < walks.size() + sizeof ratios / sizeof ratios[0]; ++i)
        std::printf("---|");
    std::printf("\n");
    for (const CallKind& call : kCallKinds)
    for (const char* shape : kShapes)
        for (const Size s : kSizes)
            for (int threads : thread_counts(all_threads)) {
                const auto rate = [&](const std::string& walk) {
                    const auto it = r.rate.find(run_name(walk, call, shape, s, threads));
                    return it != r.rate.end() ? it->second : 0.0;
                };
                bool any = false;
                for (const std::string& w : walks)
                    any = any || rate(w) > 0;
                if (!any)
                    continue;
                std::printf("| %s | %s | %dx%d | %d |", call.name, shape, s.width, s.height, threads);
                for (const std::string& w : walks)
                    std::printf(" %s |", cell(rate(w), "%.0f").c_str());
                for (const auto& q : ratios)
                    std::printf(" %s |", cell(rate(q.first) / rate(q.second), "%.2f").c_str());
                std::printf("\n");
            }
}

}  // namespace

int main(int argc, char** argv)
{
    const int all_threads = quenvaro::pool_thread_limit();
    const std::vector<std::string> walks = walk_names();
    for (const CallKind& call : kCallKinds)
    for (const std::string& walk : walks)
        for (const char* shape : kShapes)
            for (const Size s : kSizes)
                for (int threads : thread_counts(all_threads)) {
                    if (!measured(walk, call, s, threads, all_threads))
                        continue;
                    const quenvaro::Shape typed = shape_named(shape);
                    benchmark::RegisterBenchmark(
                        run_name(walk, call, shape, s, threads).c_str(),
                        [=](benchmark::State& st) { run_walk(st, walk, call, s, typed, threads); })
                        ->UseRealTime()
                        ->Unit(benchmark::kMicrosecond);
                }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nfill: the production fill (the %s build on the worker pool, reusing repeated "
                "bits); rgba: the same in the byte order rgba;\nrect: the same on a rectangle of "
                "a padded image;\ntable-off, table-on: the production fill with its colour table "
                "forced off, on; a build's name: that build on the pool, every pixel through its "
                "kernel;\npool: the %s build on the pool, the kernel alone (no band rows, no copies);"
                " openmp: the same under an OpenMP loop; plain: the "
                "reference walk; constant: the memory traffic alone;\nmemory: every word read and written in place, keeping alpha, row after row; independent: as many "
                "one-thread fills side by side, each on its own buffer, their rates summed.\n%d threads for all; below "
                "%lld pixels a thread, fewer.\n",
                quenvaro::chosen_kernel_build().name, quenvaro::chosen_kernel_build().name,
                all_threads, static_cast<long long>(quenvaro::wait_policy::kPixelsPerThread));
    print_table(reporter, walks, all_threads);
    return 0;
}
