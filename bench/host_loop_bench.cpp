// The fill as a host uses it, worker pool against an OpenMP loop over the
// same kernel, side by side in one run:
//
// - a host loop: one frame every 1/60 s for a few seconds, with the time of
//   each call and the CPU seconds the whole process burns (workers that
//   spin between calls count), beside the same frames painted back to back
//   on one thread and on all; the one-thread loop at 60 calls/s shows what
//   the pauses alone cost a call (caches, clocks), with no thread to wake;
// - the same loop with the production fill (fill_gradient's options: band
//   rows and row copies where they pay, every CPU), the fill a host gets,
//   with its two ratios: the CPU at 60 calls/s over one thread's for the
//   same frames, and a call at 60 calls/s over a back-to-back one;
// - many callers: host threads, each painting its own frames back to back.
//
// Each row runs in a child process of its own, so that no row inherits
// another's parked or spinning threads.
// Every row paints with the same kernel build (the best this CPU runs, or
// --kernel's); the first table's rows with that kernel alone, so that only
// the threads differ.
// Usage: quenvaro_host_bench [--seconds S] [--size WxH] [--callers N] [--kernel BUILD]
//                            [--rows all|production]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_calls.h"
#include "fill/fill.h"
#include "pool/worker_pool.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    double seconds = 2.0;
    int width = 1920;
    int height = 1080;
    int callers = 8;
    bool production_only = false;  // --rows production: its table alone
    const quenvaro::KernelBuild* build = &quenvaro::chosen_kernel_build();
};

// What a row measured.
struct Result {
    double ms_per_call;
    double cpu_seconds;
    double frames_per_second;
    long frames;
};

double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

enum class Fill { pool, one_thread, openmp, production, production_one_thread };

struct Frame {
    std::vector<std::uint32_t> pixels;
    quenvaro::GradientParams p;

    Frame(int width, int height)
        : pixels(static_cast<std::size_t>(width) * height, 0xFF000000u),
          p(bench::call_params(width, height, false))
    {
    }

    // The kernel alone (no band rows, no copies) on the pool, one thread or
    // OpenMP, so that only the threads differ; or the production fill.
    void paint(Fill fill, const Settings& s, int all_threads)
    {
        const quenvaro::PixelBuffer b = quenvaro::call_buffer(pixels.data(), p);
        switch (fill) {
        case Fill::pool:
            quenvaro::fill_gradient_with(p, b, *s.build, bench::kernel_alone(0));
            break;
        case Fill::one_thread:
            quenvaro::fill_gradient_with(p, b, *s.build, bench::kernel_alone(1));
            break;
        case Fill::openmp:
            bench::openmp_fill(p, b, all_threads, *s.build);
            break;
        case Fill::production:
            quenvaro::fill_gradient_with(p, b, *s.build);
            break;
        case Fill::production_one_thread: {
            quenvaro::FillOptions one;
            one.max_threads = 1;
            quenvaro::fill_gradient_with(p, b, *s.build, one);
            break;
        }
        }
    }
};

// `frames` frames, one every `period` (zero: back to back).  The CPU time is
// read one period after the last call, so that whatever spins after it
// counts.
Result host_loop(const Settings& s, Fill fill, long frames, Clock::duration period)
{
    const int all_threads = quenvaro::pool_thread_limit();
    Frame frame(s.width, s.height);
    frame.paint(fill, s, all_threads);  // threads started, pages touched
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const double cpu0 = process_cpu_seconds();
    Clock::duration in_calls{0};
    Clock::time_point next = Clock::now();
    for (long i = 0; i < frames; ++i) {
        if (period.count() > 0) {
            std::this_thread::sleep_until(next);
            next += period;
        }
        const Clock::time_point t0 = Clock::now();
        frame.paint(fill, s, all_threads);
        in_calls += Clock::now() - t0;
    }
    if (period.count() > 0)
        std::this_thread::sleep_until(next);
    const double cpu = process_cpu_seconds() - cpu0;
    const double ms = std::chrono::duration<double, std::milli>(in_calls).count() / frames;
    return Result{ms, cpu, 0, frames};
}

// `callers` host threads, each painting its own frames back to back for
// the settings' seconds.
Result many_callers(const Settings& s, Fill fill)
{
    const int all_threads = quenvaro::pool_thread_limit();
    std::atomic<long> frames{0};
    std::atomic<bool> stop{false};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    const double cpu0 = process_cpu_seconds();
    const Clock::time_point t0 = Clock::now();
    for (int c = 0; c < s.callers; ++c)
        threads.emplace_back([&] {
            Frame frame(s.width, s.height);
            ++ready;
            while (!stop.load()) {
                frame.paint(fill, s, all_threads);
                ++frames;
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(s.seconds));
    stop.store(true);
    for (std::thread& t : threads)
        t.join();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = process_cpu_seconds() - cpu0;
    return Result{1e3 * wall / static_cast<double>(frames.load()), cpu,
                  static_cast<double>(frames.load()) / wall, frames.load()};
}

// Runs one row in a child process; its Result comes back through a pipe.
template <class Row>
Result in_child(Row row)
{
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Result r = row();
        const ssize_t n = write(fds[1], &r, sizeof r);
        _exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    Result r{};
    const ssize_t n = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (n != static_cast<ssize_t>(sizeof r) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a benchmark row failed\n");
        std::exit(1);
    }
    return r;
}

bool parse(int argc, char** argv, Settings& s)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--seconds")
            s.seconds = std::atof(value);
        else if (key == "--size") {
            if (std::sscanf(value, "%dx%d", &s.width, &s.height) != 2)
                return false;
        } else if (key == "--callers")
            s.callers = std::atoi(value);
        else if (key == "--rows") {
            if (std::strcmp(value, "production") != 0 && std::strcmp(value, "all") != 0)
                return false;
            s.production_only = std::strcmp(value, "production") == 0;
        }
        else if (key == "--kernel") {
            s.build = nullptr;
            const quenvaro::KernelTable table = quenvaro::kernel_builds();
            for (std::size_t k = 0; k < table.count; ++k)
                if (table.rows[k].runs_here() && std::strcmp(value, table.rows[k].name) == 0)
                    s.build = &table.rows[k];
            if (s.build == nullptr)
                return false;
        } else
            return false;
    }
    return argc % 2 == 1 && s.seconds > 0 && s.width > 0 && s.height > 0 && s.callers > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Settings s;
    if (!parse(argc, argv, s)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds S] [--size WxH] [--callers N] [--kernel BUILD] [--rows all|production]\n",
                     argv[0]);
        return 2;
    }
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    const long frames = static_cast<long>(s.seconds * 60);
    const int threads = quenvaro::pool_thread_limit();
    std::printf("%dx%d linear frames, the %s kernel, %d threads for all\n\n", s.width, s.height,
                s.build->name, threads);

    // A row of a table, beside `single`, the same frames painted back to
    // back on one thread, and `back_to_back`, the same fill's calls back to
    // back.
    const auto row = [&](const char* name, const Result& r, const Result& single,
                         const Result* back_to_back) {
        char ratio[32] = "";
        if (back_to_back != nullptr)
            std::snprintf(ratio, sizeof ratio, "%.2f", r.ms_per_call / back_to_back->ms_per_call);
        std::printf("| %s | %.3f | %.3f | %.2f | %s |\n", name, r.ms_per_call, r.cpu_seconds,
                    r.cpu_seconds / single.cpu_seconds, ratio);
    };
    const auto header = [&](const char* what) {
        std::printf("| %ld frames, %s | ms per call | CPU s | CPU / one thread's | ms / back to back |\n",
                    frames, what);
        std::printf("|---|---|---|---|---|\n");
    };

    const Result prod60 = in_child([&] { return host_loop(s, Fill::production, frames, period); });
    const Result prod_one60 =
        in_child([&] { return host_loop(s, Fill::production_one_thread, frames, period); });
    const Result prod_one = in_child([&] { return host_loop(s, Fill::production_one_thread, frames, {}); });
    const Result prod = in_child([&] { return host_loop(s, Fill::production, frames, {}); });
    header("the production fill");
    row("pool, 60 calls/s", prod60, prod_one, &prod);
    row("one thread, 60 calls/s", prod_one60, prod_one, &prod_one);
    row("one thread, back to back", prod_one, prod_one, nullptr);
    row("pool, back to back", prod, prod_one, nullptr);
    std::printf("\nproduction fill at 60 calls/s: CPU %.2f x one thread's, a call %.2f x a back-to-back "
                "call\n",
                prod60.cpu_seconds / prod_one.cpu_seconds, prod60.ms_per_call / prod.ms_per_call);

    if (s.production_only)
        return 0;

    const Result pool60 = in_child([&] { return host_loop(s, Fill::pool, frames, period); });
    const Result omp60 = in_child([&] { return host_loop(s, Fill::openmp, frames, period); });
    const Result one60 = in_child([&] { return host_loop(s, Fill::one_thread, frames, period); });
    const Result one = in_child([&] { return host_loop(s, Fill::one_thread, frames, {}); });
    const Result pool = in_child([&] { return host_loop(s, Fill::pool, frames, {}); });
    const Result omp = in_child([&] { return host_loop(s, Fill::openmp, frames, {}); });

    std::printf("\n");
    header("the kernel alone");
    row("pool, 60 calls/s", pool60, one, &pool);
    row("openmp, 60 calls/s", omp60, one, &omp);
    row("one thread, 60 calls/s", one60, one, &one);
    row("one thread, back to back", one, one, nullptr);
    row("pool, back to back", pool, one, nullptr);
    row("openmp, back to back", omp, one, nullptr);

    const Result pool_callers = in_child([&] { return many_callers(s, Fill::pool); });
    const Result omp_callers = in_child([&] { return many_callers(s, Fill::openmp); });
    const Result one_callers = in_child([&] { return many_callers(s, Fill::one_thread); });
    std::printf("\n| %d callers, %.1f s | frames/s | CPU s | frames/s / openmp's |\n", s.callers,
                s.seconds);
    std::printf("|---|---|---|---|\n");
    const auto callers_row = [&](const char* name, const Result& r) {
        std::printf("| %s | %.1f | %.2f | %.2f |\n", name, r.frames_per_second, r.cpu_seconds,
                    r.frames_per_second / omp_callers.frames_per_second);
    };
    callers_row("pool", pool_callers);
    callers_row("openmp", omp_callers);
    callers_row("one thread each", one_callers);
    return 0;
}
