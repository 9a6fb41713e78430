// The worker pool as a guest in a host's process: how it cuts a job, how
// many threads it takes, and what it does when the system refuses a thread,
// when the host forks, when the host's threads call at once and when a
// signal arrives.  ctest runs some of these under `taskset`, with
// OMP_NUM_THREADS set, or with a shim that refuses pthread_create
// (QUENVARO_REFUSE_FROM); QUENVARO_TEST_THREAD_CAP then says how many
// threads a call may take at most.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fill/fill.h"
#include "fill/worker_pool.h"
#include "render/call_arguments.h"

namespace quenvaro {
namespace {

// A frame large enough to want every thread of a big machine.
constexpr int kWidth = 2048;
constexpr int kHeight = 600;

struct Frame {
    std::vector<std::uint32_t> words;
    GradientParams p;

    explicit Frame(double angle = 0.7, int width = kWidth, int height = kHeight)
        : words(static_cast<std::size_t>(width) * height)
    {
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<std::uint32_t>(0x5A3C1E07u + i * 0x9E3779B9u);
        p = make_gradient_params({static_cast<double>(width), static_cast<double>(height), 40, 2.5,
                                  angle, 0, 0, 10, 1, 0.05});
    }

    PixelBuffer buffer() { return call_buffer(words.data(), p); }

    // The words the plain walk paints on the calling thread alone.
    std::vector<std::uint32_t> reference() const
    {
        Frame copy = *this;
        fill_gradient_plain(copy.p, copy.buffer(), FillOptions{1});
        return copy.words;
    }

    int paint() { return fill_gradient_with(p, buffer(), chosen_kernel_build()); }
};

int thread_cap()
{
    const char* cap = std::getenv("QUENVARO_TEST_THREAD_CAP");
    return cap != nullptr ? std::atoi(cap) : 0;
}

TEST(RunItems, ContiguousInOrderAndAsEqualAsPossible)
{
    const struct {
        std::int64_t items;
        int runs;
    } cases[] = {{1, 1}, {7, 1}, {7, 3}, {3, 7}, {240, 15}, {241, 15}, {254, 15}, {1, 256}};
    for (const auto& c : cases) {
        std::int64_t next = 0, shortest = c.items, longest = 0;
        for (int i = 0; i < c.runs; ++i) {
            const ItemRange r = run_items(c.items, c.runs, i);
            ASSERT_EQ(next, r.begin) << c.items << " items in " << c.runs << ", run " << i;
            shortest = std::min(shortest, r.end - r.begin);
            longest = std::max(longest, r.end - r.begin);
            next = r.end;
        }
        EXPECT_EQ(c.items, next) << c.items << " items in " << c.runs;
        EXPECT_LE(longest - shortest, 1) << c.items << " items in " << c.runs;
    }
}

// However many threads the system grants, the bits are the plain walk's,
// and a later call tries again for the threads that were refused.
TEST(Pool, PaintsTheSameBitsWithTheThreadsItGets)
{
    Frame frame;
    const std::vector<std::uint32_t> want = frame.reference();
    const int limit = pool_thread_limit();
    const char* refuse = std::getenv("QUENVARO_REFUSE_FROM");
    // Creation number n is refused: n - 1 workers start, and the caller.
    const int expected = refuse != nullptr ? std::min(limit, std::atoi(refuse)) : limit;
    for (int call = 0; call < 3; ++call) {
        Frame f = frame;
        EXPECT_EQ(expected, f.paint()) << "call " << call;
        ASSERT_EQ(want, f.words) << "call " << call;
    }
    if (thread_cap() > 0) {
        EXPECT_LE(limit, thread_cap());
    }
}

// A child forked after a call, or while another thread is in one, starts
// with no workers of its own and paints; the parent paints on.
TEST(Pool, ForkedChildPaintsAndExits)
{
    Frame frame;
    const std::vector<std::uint32_t> want = frame.reference();
    frame.paint();  // the workers exist and are parked

    std::atomic<bool> stop{false};
    std::atomic<bool> painting{false};
    std::thread busy([&] {
        Frame other(2.0);
        while (!stop.load()) {
            other.paint();
            painting = true;
        }
    });
    // Forked only once that thread paints (allocating nothing): a fork while
    // another thread is inside malloc can leave the child's allocator
    // locked, under the sanitizers' allocator above all.
    while (!painting.load())
        std::this_thread::yield();
    for (int round = 0; round < 10; ++round) {
        const pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            Frame f = frame;
            f.paint();
            _exit(f.words == want ? 0 : 3);
        }
        // Judged within a time limit: a hung child is the fault.
        int status = 0;
        pid_t done = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            stop = true;
            busy.join();
            FAIL() << "round " << round << ": the child hung";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ": child status " << status;
    }
    stop = true;
    busy.join();

    Frame f = frame;
    f.paint();
    EXPECT_EQ(want, f.words);
}

// Host threads calling at once: one has the workers, the others paint on
// their own threads; every call paints its own frame right.
TEST(Pool, ManyCallersAtOnce)
{
    constexpr int kCallers = 6;
    std::vector<Frame> frames;
    std::vector<std::vector<std::uint32_t>> want;
    for (int c = 0; c < kCallers; ++c) {
        frames.emplace_back(0.3 * c, 700 + 37 * c, 300);
        want.push_back(frames.back().reference());
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int round = 0; round < 20; ++round) {
                Frame f = frames[c];
                f.paint();
                if (f.words != want[c])
                    ++wrong;
            }
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(0, wrong.load());
}

std::atomic<int> signals_on_main{0};
std::atomic<int> signals_elsewhere{0};
pthread_t main_thread;

void count_signal(int)
{
    if (pthread_equal(pthread_self(), main_thread))
        ++signals_on_main;
    else
        ++signals_elsewhere;
}

// The host's handlers run on the host's threads: every worker blocks every
// signal.  While this thread blocks SIGUSR1 too, a SIGUSR1 sent to the
// process must stay pending; a worker that took it would run the handler.
TEST(Pool, WorkersTakeNoSignals)
{
    Frame frame;
    frame.paint();  // the workers exist, started while SIGUSR1 was open here
    main_thread = pthread_self();
    struct sigaction action {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &before));
    sigset_t usr1, mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, &mask);
    for (int i = 0; i < 5; ++i) {
        kill(getpid(), SIGUSR1);
        frame.paint();  // workers awake and spinning
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // and parked
    }
    EXPECT_EQ(0, signals_elsewhere.load());
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);  // the pending one lands here
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(1, signals_on_main.load());
    EXPECT_EQ(0, signals_elsewhere.load());
}

}  // namespace
}  // namespace quenvaro
