// Mpix/s of the fill: the production fill (the fast walk on the path this
// CPU takes), the fast walk's baseline build, the plain walk, and a constant
// fill that keeps alpha (the memory traffic alone: every word read and
// written once, in the same strips and order as the fast walk).  Each at
// three sizes, both shapes, on one thread and on all.  After the runs, a
// table of the rates and their ratios.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <omp.h>

#include "binding/call_arguments.h"
#include "binding/fill.h"
#include "binding/fill_strips.h"
#include "render/gradient_params.h"

namespace {

using quenvaro::FillPath;
using quenvaro::GradientParams;

struct Size {
    int width, height;
};

const Size kSizes[] = {{64, 64}, {1920, 1080}, {3840, 2160}};
const char* const kWalks[] = {"fill", "baseline", "plain", "constant"};
const char* const kShapes[] = {"linear", "radial"};

// A call as a script would make it: soft transitions, a cycle and a half,
// tilted, repeating, with an offset and a moved cyan point.
GradientParams call_params(std::uint32_t* pixels, Size s, bool radial)
{
    return quenvaro::make_gradient_params(
        pixels, {static_cast<double>(s.width), static_cast<double>(s.height), 60, 1.5, 0.5, 0,
                 radial ? 1.0 : 0.0, 10, 1, 0.05});
}

// The memory bound: the fast walk's strips, down the rows, a constant
// colour under each word's own alpha.
void constant_fill(std::uint32_t* pixels, Size s)
{
    constexpr int kStrip = quenvaro::kStripWidth;  // the fast walk's strips
    const int strips = (s.width + kStrip - 1) / kStrip;
#pragma omp parallel for schedule(static)
    for (int strip = 0; strip < strips; ++strip) {
        const int x0 = strip * kStrip;
        const int count = s.width - x0 < kStrip ? s.width - x0 : kStrip;
        std::uint32_t* line = pixels + x0;
        for (int y = 0; y < s.height; ++y, line += s.width)
            for (int j = 0; j < count; ++j)
                line[j] = (line[j] & 0xFF000000u) | 0x0040C0E0u;
    }
}

void run_walk(benchmark::State& state, std::string walk, Size size, bool radial, int threads)
{
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(size.width) * size.height);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint32_t>(i * 0x01000193u) & 0xFF000000u;
    const GradientParams p = call_params(buffer.data(), size, radial);
    omp_set_num_threads(threads);
    for (auto _ : state) {
        if (walk == "fill")
            quenvaro::fill_gradient(p);
        else if (walk == "baseline")
            quenvaro::fill_gradient_on(p, FillPath::baseline);
        else if (walk == "plain")
            quenvaro::fill_gradient_plain(p);
        else
            constant_fill(buffer.data(), size);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["Mpix/s"] = benchmark::Counter(
        1e-6 * size.width * size.height, benchmark::Counter::kIsIterationInvariantRate);
}

// One thread, and all of them (once, when that is one too).
std::vector<int> thread_counts(int all_threads)
{
    if (all_threads == 1)
        return {1};
    return {1, all_threads};
}

std::string run_name(const char* walk, const char* shape, Size s, int threads)
{
    return std::string(walk) + "/" + shape + "/" + std::to_string(s.width) + "x"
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

void print_table(const RateReporter& r, int all_threads)
{
    std::printf("\n| shape | size | threads | fill Mpix/s | baseline Mpix/s | plain Mpix/s | "
                "constant Mpix/s | fill / plain | baseline / plain | fill / constant |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const char* shape : kShapes)
        for (const Size s : kSizes)
            for (int threads : thread_counts(all_threads)) {
                double v[4];
                bool any = false;
                for (int w = 0; w < 4; ++w) {
                    const auto it = r.rate.find(run_name(kWalks[w], shape, s, threads));
                    v[w] = it != r.rate.end() ? it->second : 0;
                    any = any || v[w] > 0;
                }
                if (!any)
                    continue;
                std::printf("| %s | %dx%d | %d | %s | %s | %s | %s | %s | %s | %s |\n", shape,
                            s.width, s.height, threads, cell(v[0], "%.0f").c_str(),
                            cell(v[1], "%.0f").c_str(), cell(v[2], "%.0f").c_str(),
                            cell(v[3], "%.0f").c_str(), cell(v[0] / v[2], "%.2f").c_str(),
                            cell(v[1] / v[2], "%.2f").c_str(), cell(v[0] / v[3], "%.2f").c_str());
            }
}

}  // namespace

int main(int argc, char** argv)
{
    const int all_threads = omp_get_max_threads();  // the runtime's default
    for (const char* walk : kWalks)
        for (const char* shape : kShapes)
            for (const Size s : kSizes)
                for (int threads : thread_counts(all_threads)) {
                    const bool radial = std::string(shape) == "radial";
                    benchmark::RegisterBenchmark(
                        run_name(walk, shape, s, threads).c_str(),
                        [=](benchmark::State& st) { run_walk(st, walk, s, radial, threads); })
                        ->UseRealTime()
                        ->Unit(benchmark::kMicrosecond);
                }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nfill: the production fill (%s path); baseline: the same walk built for "
                "baseline x86-64;\nplain: the reference walk; constant: the memory traffic "
                "alone.  %d threads for all.\n",
                quenvaro::fill_path_chosen() == FillPath::native ? "native"
                : quenvaro::fill_path_chosen() == FillPath::avx2 ? "AVX2"
                                                                  : "baseline",
                all_threads);
    print_table(reporter, all_threads);
    return 0;
}
