// The worker pool as a guest in a host's process: how its threads share a
// job's parts (a slow one paints fewer), how many threads it takes and
// where they run, and what it does when the
// system refuses a thread, when the host forks (with or without the C
// library's fork handlers), when the host's threads call at once, when one
// of them is pinned to a CPU or cancelled in a call, and when a signal
// arrives; and what the workers are called.  ctest runs some of these under `taskset`, with
// OMP_NUM_THREADS set, or with a shim that refuses pthread_create
// (QUENVARO_REFUSE_FROM); QUENVARO_TEST_THREAD_CAP then says how many
// threads a call may take at most.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fill/fill.h"
#include "pool/worker_pool.h"
#include "render/call_arguments.h"
#include "test_buffer.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUENVARO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUENVARO_TEST_ASAN 1
#endif
#endif
#ifdef QUENVARO_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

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
            words[i] = fresh_word(i);
        p = make_gradient_params({static_cast<double>(width), static_cast<double>(height), 40, 2.5,
                                  angle, 0, 0, 10, 1, 0.05});
    }

    PixelBuffer buffer() { return call_buffer(words.data(), p); }

    // The words the plain walk paints on the calling thread alone.
    std::vector<std::uint32_t> reference() const
    {
        Frame copy = *this;
        fill_gradient_plain(copy.p, copy.buffer(), every_run(1));
        return copy.words;
    }

    // Every thread the pool has, whether its workers are awake or not (a
    // call that finds them asleep takes fewer for a frame this size on a
    // machine of many CPUs: a thread per wait_policy::kWakePixels).
    int paint()
    {
        FillOptions o;
        o.wake_pixels = 0;
        return fill_gradient_with(p, buffer(), chosen_kernel_build(), o);
    }
};

int thread_cap()
{
    const char* cap = std::getenv("QUENVARO_TEST_THREAD_CAP");
    return cap != nullptr ? std::atoi(cap) : 0;
}

// How a child process ended, in words for a failure message: "exit 0",
// "exit 3", "signal 11", or "hung" for one that had not ended within 20 s
// (it is then killed), so that a fault that hangs fails rather than waits.
std::string ending_of(pid_t child)
{
    int status = 0;
    pid_t done = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return "hung";
    }
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Runs body() in a child process made by make() and says how the child
// ended; the child exits with what body returns, running no exit handler.
template <class Body>
std::string in_child(Body body, pid_t (*make)() = fork)
{
    const pid_t child = make();
    if (child == -1)
        return "not started";
    if (child == 0)
        _exit(body());
    return ending_of(child);
}

// A job's round, told apart from the others by number, so that a thread
// knows its first part of each job.
std::atomic<int> rounds{0};
thread_local int last_round = 0;

// Whether this is the calling thread's first part of job round `round`.
bool first_part_of(int round)
{
    if (last_round == round)
        return false;
    last_round = round;
    return true;
}

// Waits until `ready()` holds, for at most 20 s (a fault then fails the
// test rather than hangs it); returns whether it holds.
template <class Ready>
bool wait_for(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// A job whose items count how often they are painted.  One thread, the
// caller or the first worker to claim a part, is made slow: its first part
// waits until every other part is painted, so that the other threads must
// take them all (each of them first waits for the slow thread to claim its
// part).
struct SlowThreadJob {
    static constexpr int kItems = 240;
    const int round = ++rounds;
    const bool slow_caller;
    const pthread_t caller = pthread_self();
    mutable std::atomic<int> painted[kItems] = {};
    mutable std::atomic<int> done{0};               // items painted
    mutable std::atomic<bool> slow_chosen{false};   // the slow thread has begun its part
    mutable std::atomic<int> slow_parts{0};         // parts the slow thread painted
    mutable std::atomic<bool> waited_out{false};    // its wait saw every other part done
    mutable std::atomic<int> threads_seen{0};

    explicit SlowThreadJob(bool caller_is_slow) : slow_caller(caller_is_slow) {}
};

thread_local int slow_round = 0;  // the job round in which this thread is the slow one

void paint_slowly_on_one_thread(const void* context, std::int64_t first, std::int64_t end)
{
    const SlowThreadJob& job = *static_cast<const SlowThreadJob*>(context);
    const bool on_caller = pthread_equal(pthread_self(), job.caller) != 0;
    if (first_part_of(job.round)) {
        ++job.threads_seen;
        const bool slow = job.slow_caller ? on_caller : !on_caller && !job.slow_chosen.exchange(true);
        if (slow) {
            job.slow_chosen = true;
            slow_round = job.round;
            const int others = SlowThreadJob::kItems - static_cast<int>(end - first);
            job.waited_out = wait_for([&] { return job.done.load() == others; });
        } else {
            // The caller starts before the workers wake, and a spinning
            // worker may start before the caller: the slow thread must
            // have its part before the others may take the rest.
            wait_for([&] { return job.slow_chosen.load(); });
        }
    }
    if (slow_round == job.round)
        ++job.slow_parts;
    for (std::int64_t i = first; i < end; ++i)
        ++job.painted[i];
    job.done += static_cast<int>(end - first);
}

// A thread that is slow to paint its part (a CPU that shares its core, a
// worker that wakes late) holds no other part back: the others claim every
// part left, each item is painted exactly once, and the slow thread paints
// its one part alone.
TEST(Pool, WorkMovesAwayFromASlowThread)
{
    const struct {
        const char* story;
        bool slow_caller;
    } cases[] = {{"the calling thread is slow", true}, {"a worker is slow", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        SlowThreadJob job(c.slow_caller);
        const int ran = run_in_parallel(SlowThreadJob::kItems, paint_slowly_on_one_thread, &job);
        if (ran < 2)
            GTEST_SKIP() << "one thread: nothing to move";
        EXPECT_LE(2, job.threads_seen.load());
        EXPECT_TRUE(job.waited_out.load()) << "the other parts were left to the slow thread";
        EXPECT_EQ(1, job.slow_parts.load());
        for (int i = 0; i < SlowThreadJob::kItems; ++i)
            ASSERT_EQ(1, job.painted[i].load()) << "item " << i;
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
        const std::string ended = in_child([&] {
            Frame f = frame;
            f.paint();
            return f.words == want ? 0 : 3;
        });
        if (ended != "exit 0") {
            stop = true;
            busy.join();
            FAIL() << "round " << round << ": the child ended with " << ended;
        }
    }
    stop = true;
    busy.join();

    Frame f = frame;
    f.paint();
    EXPECT_EQ(want, f.words);
}

// Children made without the C library's fork handlers.  _Fork (glibc 2.34
// on) runs none; a raw clone, as fork does it, not even the library's own
// bookkeeping.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
#define QUENVARO_TEST_UNDERSCORE_FORK 1
pid_t fork_by_underscore_fork()
{
    return _Fork();
}
#endif
pid_t fork_by_clone()
{
    return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
}

// Such a child finds the parent's pool in its memory, with workers that do
// not exist there: its first call must start a pool of its own, with as
// many workers, and paint.
TEST(Pool, ChildWithoutForkHandlersStartsItsOwnPool)
{
    Frame frame;
    const std::vector<std::uint32_t> want = frame.reference();
    const int threads = frame.paint();  // the parent's workers exist and are parked
    const struct {
        const char* how;
        pid_t (*make)();
    } makers[] = {
#ifdef QUENVARO_TEST_UNDERSCORE_FORK
        {"_Fork", fork_by_underscore_fork},
#endif
        {"clone", fork_by_clone},
    };
    for (const auto& m : makers) {
        const std::string ended = in_child(
            [&] {
                Frame f = frame;
                if (f.paint() != threads)
                    return 3;
                return f.words == want ? 0 : 4;
            },
            m.make);
        EXPECT_EQ("exit 0", ended) << "a child made by " << m.how;
    }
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

// A job whose first part on the calling thread cancels that thread and
// then reaches a cancellation point, while every worker is still in its
// first part and waits to be let go.
struct CancellingJob {
    const int round = ++rounds;
    pthread_t caller{};
    int workers = 0;  // that take part
    mutable std::atomic<int> workers_in{0};
    mutable std::atomic<bool> release{false};
};

void cancel_own_thread_midway(const void* context, std::int64_t, std::int64_t)
{
    const CancellingJob& job = *static_cast<const CancellingJob*>(context);
    if (!first_part_of(job.round))
        return;
    if (!pthread_equal(pthread_self(), job.caller)) {
        ++job.workers_in;
        while (!job.release.load())
            std::this_thread::yield();
        return;
    }
    while (job.workers_in.load() < job.workers)
        std::this_thread::yield();
    pthread_cancel(pthread_self());
    pthread_testcancel();
    job.release = true;
}

// A host thread that calls the job above with every thread, then notes its
// cancellation state, then reaches a cancellation point of its own.
struct CancelledCaller {
    CancellingJob job;
    int runs = 0;
    int ran = 0;            // what the call returned; 0 if it never did
    int state_after = -1;   // the thread's cancellation state after the call
};

// The cleanup of a cancelled thread's outermost frame.  Cancellation
// unwinds the frames below it without AddressSanitizer being told, which
// leaves their red zones poisoned on the thread's stack, where the
// sanitizer's own work as the thread ends can trip over them: told here
// that every frame below is gone.
void forget_unwound_frames(void*)
{
#ifdef QUENVARO_TEST_ASAN
    __asan_handle_no_return();
#endif
}

void* call_and_be_cancelled(void* argument)
{
    pthread_cleanup_push(forget_unwound_frames, nullptr);
    CancelledCaller& c = *static_cast<CancelledCaller*>(argument);
    c.job.caller = pthread_self();
    c.job.workers = c.runs - 1;
    c.ran = run_in_parallel(256, cancel_own_thread_midway, &c.job);
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &c.state_after);
    pthread_testcancel();  // the cancellation, kept pending, acts here
    pthread_cleanup_pop(0);
    return nullptr;
}

// A host thread painting frame after frame until it is cancelled.
void* paint_until_cancelled(void* argument)
{
    pthread_cleanup_push(forget_unwound_frames, nullptr);
    const Frame& frame = *static_cast<const Frame*>(argument);
    for (;;) {
        Frame f = frame;
        f.paint();
        pthread_testcancel();
    }
    pthread_cleanup_pop(0);
    return nullptr;
}

// The child's part of the test below; its exit status says what failed.
int cancel_callers_then_paint()
{
    const int threads = pool_thread_limit();
    Frame frame;
    const std::vector<std::uint32_t> want = frame.reference();

    // A caller whose cancellation is off finds it off after the call.
    int before = -1, after = -1;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
    frame.paint();
    pthread_setcancelstate(before, &after);
    if (after != PTHREAD_CANCEL_DISABLE)
        return 2;

    // Cancelled inside a call: the call runs to its end with every worker,
    // the caller's state comes back, and the cancellation then acts.
    CancelledCaller c;
    c.runs = threads;
    pthread_t caller;
    void* result = nullptr;
    if (pthread_create(&caller, nullptr, call_and_be_cancelled, &c) != 0)
        return 9;
    pthread_join(caller, &result);
    c.job.release = true;  // for workers left in a call cut short
    if (result != PTHREAD_CANCELED)
        return 3;
    if (c.ran != threads)
        return 4;
    if (c.state_after != PTHREAD_CANCEL_ENABLE)
        return 5;

    // Threads painting real frames, cancelled wherever they happen to be.
    Frame other(1.3, 640, 400);
    for (int round = 0; round < 20; ++round) {
        pthread_t painter;
        if (pthread_create(&painter, nullptr, paint_until_cancelled, &other) != 0)
            return 9;
        std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
        pthread_cancel(painter);
        pthread_join(painter, nullptr);
    }

    // Later calls, from this thread and from others at once, have every
    // worker and paint right.
    Frame f = frame;
    if (f.paint() != threads || f.words != want)
        return 6;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                Frame g = frame;
                g.paint();
                if (g.words != want)
                    ++wrong;
            }
        });
    for (std::thread& t : callers)
        t.join();
    return wrong.load() == 0 ? 0 : 7;
}

// A host thread cancelled in a call (pthread_cancel) ends only after the
// call has, so that no worker paints for a call that has gone, and later
// calls of other threads find the pool as it was.  In a child process: the
// fault hangs them.
TEST(Pool, CancelledCallerLeavesThePoolWhole)
{
    EXPECT_EQ("exit 0", in_child(cancel_callers_then_paint));
}

// A job of `expected` items whose threads each note something of their
// own in their first part (`note`, into their own slot), then wait there
// until `expected` threads have, so that each of them takes a part (for at
// most 20 s: with fewer threads the call then ends, and the test sees
// them).
struct EveryThreadJob {
    const int round = ++rounds;
    int expected = 0;
    void (*note)(const EveryThreadJob& job, int slot) = nullptr;
    mutable std::atomic<int> threads{0};
    mutable cpu_set_t masks[256];
    mutable char names[256][16];
};

void note_every_thread(const void* context, std::int64_t, std::int64_t)
{
    const EveryThreadJob& job = *static_cast<const EveryThreadJob*>(context);
    if (!first_part_of(job.round))
        return;
    const int slot = job.threads++;
    job.note(job, slot);
    wait_for([&] { return job.threads.load() >= job.expected; });
}

int run_on_every_thread(EveryThreadJob& job, void (*note)(const EveryThreadJob&, int), int expected)
{
    job.note = note;
    job.expected = expected;
    return run_in_parallel(expected, note_every_thread, &job);
}

void note_mask(const EveryThreadJob& job, int slot)
{
    CPU_ZERO(&job.masks[slot]);
    sched_getaffinity(0, sizeof job.masks[slot], &job.masks[slot]);
}

// A host thread pinned to one CPU neither sets the number of workers, when
// its call is the first, nor pins the workers that its call starts: later
// calls have every worker, each free to run on every CPU of the process.
TEST(Pool, PinnedCallerNeitherLimitsNorPinsTheWorkers)
{
    cpu_set_t process;
    CPU_ZERO(&process);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof process, &process));
    const int threads = pool_thread_limit();  // as an unpinned first call found it
    if (threads < 3)
        GTEST_SKIP() << "fewer than three threads to tell apart";
    int cpu = 0;
    while (!CPU_ISSET(cpu, &process))
        ++cpu;
    const struct {
        const char* story;
        int unpinned_runs_first;  // runs of an unpinned call before the pinned one
    } cases[] = {
        {"the pinned thread calls first", 0},
        {"the pinned thread starts all workers but the first", 2},
    };
    for (const auto& c : cases) {
        const std::string ended = in_child([&] {
            if (c.unpinned_runs_first > 0) {
                EveryThreadJob first;
                run_on_every_thread(first, note_mask, c.unpinned_runs_first);
            }
            std::thread pinned([&] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                EveryThreadJob job;
                run_on_every_thread(job, note_mask, threads);
            });
            pinned.join();
            EveryThreadJob job;
            const int ran = run_on_every_thread(job, note_mask, threads);
            if (pool_thread_limit() != threads || ran != threads || job.threads.load() != threads)
                return 3;
            for (int i = 0; i < ran; ++i)
                if (!CPU_EQUAL(&job.masks[i], &process))
                    return 4;
            return 0;
        });
        EXPECT_EQ("exit 0", ended) << c.story;
    }
}

void note_name(const EveryThreadJob& job, int slot)
{
    pthread_getname_np(pthread_self(), job.names[slot], sizeof job.names[slot]);
}

// A host's profiler and debugger show whose the workers are: the n - 1
// workers of a call on n threads are named quenvaro-1 .. quenvaro-(n-1),
// one name each; the calling thread keeps its own name.
TEST(Pool, WorkersAreNamedAndTheCallerKeepsItsName)
{
    char caller[16] = {};
    ASSERT_EQ(0, pthread_getname_np(pthread_self(), caller, sizeof caller));
    EveryThreadJob job;
    const int ran = run_on_every_thread(job, note_name, pool_thread_limit());
    if (ran < 2)
        GTEST_SKIP() << "no worker to name";
    ASSERT_EQ(ran, job.threads.load());
    std::vector<std::string> want{caller}, got;
    for (int i = 1; i < ran; ++i)
        want.push_back("quenvaro-" + std::to_string(i));
    for (int i = 0; i < ran; ++i)
        got.push_back(job.names[i]);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want, got);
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
