// A host with many threads, each with a lua_State of its own, all requiring
// the module and painting their own buffers at the same time.  Every painted
// buffer must equal, guards and alpha included, what a lone call painted
// before the threads started; after every state is closed, a new state must
// require the module again and paint the same.  Judged by the exit status.
// Usage: threads_host MODULE_DIR
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <lua.hpp>

#include "require_module.h"

namespace {

constexpr std::uint32_t kGuard = 0xDEADBEEFu;
constexpr std::size_t kGuards = 16;  // words before and after the pixels
constexpr int kThreads = 8;
constexpr int kRounds = 12;

// Arguments 2 to 11 of one call.  Odd sizes, fewer columns than workers,
// fractional sizes, both shapes.
struct Job {
    double args[10];  // width, height, softness, scale, angle, reverse, shape, offset, ends, cyan
};

const Job kJobs[] = {
    {{37, 23, 30, 2.5, 0.7, 0, 0, 10, 1, 0.05}},
    {{64, 3, 100, 1, 0, 1, 1, 0, 0, 0}},
    {{1, 50, 0, -1.5, 2.0, 0, 0, 25, 0, -0.1}},
    {{101, 7, 55, 3, -0.3, 0, 1, 0, 1, 0.2}},
    {{7.6, 9.3, 80, 1.25, 1.1, 2, 0, -40, 1, 0.3}},
    {{320, 240, 20, 4, 0.4, 0, 1, 5, 1, -0.05}},
};
constexpr int kJobCount = sizeof kJobs / sizeof kJobs[0];

std::size_t pixel_count(const Job& job)
{
    return static_cast<std::size_t>(job.args[0]) * static_cast<std::size_t>(job.args[1]);
}

// The buffer of a job before painting: guards around words that differ from
// each other in every byte, alpha included.
std::vector<std::uint32_t> fresh_buffer(const Job& job)
{
    const std::size_t n = pixel_count(job);
    std::vector<std::uint32_t> b(n + 2 * kGuards, kGuard);
    for (std::size_t i = 0; i < n; ++i)
        b[kGuards + i] = 0x5A000000u + static_cast<std::uint32_t>(i) * 0x01020304u;
    return b;
}

// A state with the standard libraries and the module required from dir;
// QuenvaroLine is left at stack slot 1.  Null, with the reason in error,
// when require fails.
lua_State* open_state(const std::string& dir, std::string& error)
{
    lua_State* L = nullptr;
    if (!require_module(L, dir)) {
        error = lua_tostring(L, -1);
        lua_close(L);
        return nullptr;
    }
    lua_getfield(L, -1, "QuenvaroLine");  // module table, function
    lua_remove(L, 1);
    return L;
}

// Paints a job into b through a light userdata; false, with the message, on
// a Lua error.
bool paint(lua_State* L, const Job& job, std::vector<std::uint32_t>& b, std::string& error)
{
    lua_pushvalue(L, 1);
    lua_pushlightuserdata(L, b.data() + kGuards);
    for (double a : job.args)
        lua_pushnumber(L, a);
    if (lua_pcall(L, 11, 1, 0) != 0) {
        error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return false;
    }
    lua_pop(L, 1);
    return true;
}

// Paints every job in a new state, from job `first` on; counts each buffer
// that differs from its reference (or an error) in failures.
void paint_all(const std::string& dir, const std::vector<std::vector<std::uint32_t>>& reference,
               int first, int rounds, std::atomic<int>& failures)
{
    std::string error;
    lua_State* L = open_state(dir, error);
    if (L == nullptr) {
        std::fprintf(stderr, "require failed: %s\n", error.c_str());
        ++failures;
        return;
    }
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < kJobCount; ++k) {
            const int j = (first + k) % kJobCount;
            std::vector<std::uint32_t> b = fresh_buffer(kJobs[j]);
            if (!paint(L, kJobs[j], b, error)) {
                std::fprintf(stderr, "job %d: %s\n", j, error.c_str());
                ++failures;
            } else if (b != reference[j]) {
                std::fprintf(stderr, "job %d, round %d: buffer differs from the lone call\n", j, r);
                ++failures;
            }
        }
    lua_close(L);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    // The lone calls: one state, one job at a time.
    std::vector<std::vector<std::uint32_t>> reference;
    {
        std::string error;
        lua_State* L = open_state(dir, error);
        if (L == nullptr) {
            std::fprintf(stderr, "require failed: %s\n", error.c_str());
            return 1;
        }
        for (const Job& job : kJobs) {
            reference.push_back(fresh_buffer(job));
            if (!paint(L, job, reference.back(), error)) {
                std::fprintf(stderr, "lone call: %s\n", error.c_str());
                return 1;
            }
            // A reference that was not painted would make the comparison empty.
            if (reference.back() == fresh_buffer(job)) {
                std::fprintf(stderr, "lone call left its buffer as it was\n");
                return 1;
            }
        }
        lua_close(L);
    }

    // Every thread waits at the gate so that the states are opened, the
    // module required and the buffers painted at the same time.
    std::atomic<int> failures{0};
    std::atomic<int> waiting{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++waiting;
            while (waiting.load() < kThreads)
                std::this_thread::yield();
            paint_all(dir, reference, t, kRounds, failures);
        });
    for (std::thread& t : threads)
        t.join();

    // Every state is closed now; a new one loads the module again.
    paint_all(dir, reference, 0, 1, failures);

    if (failures.load() != 0) {
        std::fprintf(stderr, "%d failures\n", failures.load());
        return 1;
    }
    std::printf("%d threads x %d rounds x %d jobs, then a new state: all equal to the lone calls\n",
                kThreads, kRounds, kJobCount);
    return 0;
}
