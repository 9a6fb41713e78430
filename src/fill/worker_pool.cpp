// The worker pool.
//
// One pool per process, made by the first call.  Worker i (1, 2, ...) runs
// part i of each job it is handed; the caller runs part 0 and then waits for
// the others.  Every hand-over is a ticket: the caller writes the job, then
// bumps the ticket of each worker it wants; a worker that sees its ticket
// move runs its part and counts down `pending`.  Both sides spin for a
// little while before they sleep on a condition variable, so that calls in
// quick succession never pay for a wake-up and a host that calls sixty
// times a second finds every worker asleep in between.
//
// Platform parts, all in this file's marked places: the process's CPUs and
// the workers' affinity (Linux's sched_getaffinity of each of the process's
// threads, Windows' GetProcessAffinityMask), the signal mask of new
// workers, the caller's cancellation and the new process after a fork
// (POSIX).  Windows has neither signals, cancellation nor fork to care
// about, and its new threads take the process's affinity, not their
// creator's; elsewhere the pool uses the CPU count of the C++ library.
#include "fill/worker_pool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#define QUENVARO_POSIX_THREADS 1
#endif
#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#endif
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace quenvaro {

namespace {

// More threads than this are never used, whatever the CPU count.
constexpr int kMaxThreads = 256;

// How long a worker that has finished its part, and a caller waiting for
// the workers, spin before they sleep.  Measured with bench/: a 1920x1080
// frame on every core takes about 1.5 ms, and back-to-back calls leave
// about 10 us between one call's end and the next one's start.  50 us
// covers that many times over; a host that calls every 1/60 s wastes 50 us
// per worker per frame.
constexpr std::chrono::microseconds kSpin{50};

// Calls further apart than this are not a steady host's frames.
constexpr std::int64_t kSteadyInterval = 100'000'000;  // ns

// A hint to the CPU that this is a spin loop.
inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

// How long before a steady host's next call its workers wake up.
constexpr std::chrono::microseconds kLead{200};

// Spins until changed() holds or `limit` has passed; returns whether it holds.
template <class Changed>
bool spin_until(Changed changed, std::chrono::microseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (changed())
                return true;
            cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return changed();
    }
}

// A worker's mailbox, one cache line apart from the next one's.
struct alignas(64) Worker {
    std::atomic<std::uint32_t> ticket{0};  // bumped once for each part handed over
    bool asleep = false;                   // waiting on `wake`; under `mutex`
    std::mutex mutex;
    std::condition_variable wake;
};

// The CPUs this process may run on, as the pool counts them when it starts.
struct ProcessCpus {
    int count = 0;  // 0: not known
#if defined(__linux__)
    cpu_set_t set;  // where count > 0: every worker runs on these
#endif
};

// The process a pool was started in: a child made without the fork handlers
// (_Fork, a raw clone) finds its parent's pool in memory and must not use
// it.
long current_process()
{
#ifdef QUENVARO_POSIX_THREADS
    return static_cast<long>(getpid());
#else
    return 0;
#endif
}

struct Pool {
    Pool(int thread_limit, const ProcessCpus& process_cpus)
        : limit(thread_limit), process(current_process()), cpus(process_cpus)
    {
    }

    const int limit;  // threads a call may use, the caller included
    const long process;
    const ProcessCpus cpus;

    // Held by the caller whose job the workers run, for the whole call.
    std::mutex call;
    int started = 0;  // workers 1 .. started are running (under `call`)

    // The job, written under `call` before any ticket is bumped.
    RunFunction run = nullptr;
    const void* context = nullptr;
    int runs = 0;

    // When the last call that used the workers started, and how long before
    // it the one before had: a host that paints frame after frame at a
    // steady rate will call again one such interval later.
    std::atomic<std::int64_t> last_start{0};  // steady clock, ns
    std::atomic<std::int64_t> interval{0};    // ns; 0: no steady rate seen
    // When the last call that could have used the workers ended: within
    // kSpin of it they are still awake.
    std::atomic<std::int64_t> last_end{0};
    // Whether the current call started within kCloseGap of the last one's end.
    std::atomic<bool> close_calls{false};
    // Calls painting on their own thread because another call had the
    // workers: while there are any, no worker spins through a call, since
    // it would take a CPU from them.
    std::atomic<int> lone_calls{0};

    std::atomic<int> pending{0};  // parts handed to workers and not yet done
    bool caller_asleep = false;  // waiting on `done`; under `done_mutex`
    std::mutex done_mutex;
    std::condition_variable done;

    Worker workers[kMaxThreads];  // [0] unused: part 0 is the caller's
};

#if defined(__linux__)
// Adds thread `tid`'s affinity mask to `set`; false when it cannot be read
// (the thread has ended, or has more CPUs than a cpu_set_t holds).
bool add_thread_cpus(pid_t tid, cpu_set_t& set)
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(tid, sizeof mask, &mask) != 0)
        return false;
    CPU_OR(&set, &set, &mask);
    return true;
}

// The union of the affinity masks of the process's threads, as
// /proc/self/task lists them, or, where that cannot be read, of the main
// thread's and the calling thread's.  Linux has no mask of the process
// itself: sched_getaffinity(0) is the calling thread's alone, and a host
// may pin one of its threads (a render thread, a main thread held to one
// CPU) without meaning the process to run there.  Every thread's mask lies
// within the process's cpuset and any `taskset` it was started under, so
// the union honours both.
bool process_cpu_set(cpu_set_t& set)
{
    CPU_ZERO(&set);
    bool any = false;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            char* end = nullptr;
            const long tid = std::strtol(entry->d_name, &end, 10);
            if (tid > 0 && *end == '\0' && add_thread_cpus(static_cast<pid_t>(tid), set))
                any = true;
        }
        closedir(tasks);
    }
    if (!any) {
        any = add_thread_cpus(getpid(), set);
        any = add_thread_cpus(0, set) || any;
    }
    return any && CPU_COUNT(&set) > 0;
}
#endif

// The CPUs this process may run on.
ProcessCpus process_cpus()
{
    ProcessCpus cpus;
#if defined(__linux__)
    if (process_cpu_set(cpus.set))
        cpus.count = CPU_COUNT(&cpus.set);
#elif defined(_WIN32)
    // The process's processor group (at most 64 CPUs), as start /affinity
    // and job objects restrict it.
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0)
        cpus.count = __builtin_popcountll(static_cast<unsigned long long>(process_mask));
#endif
    return cpus;
}

// The first number of OMP_NUM_THREADS ("4" or "4,2"), or 0 when it is not
// set or does not start with a positive number.
int thread_cap_from_environment()
{
    const char* text = std::getenv("OMP_NUM_THREADS");
    if (text == nullptr)
        return 0;
    long n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = n * 10 + (*text - '0');
        if (n > kMaxThreads)
            return kMaxThreads;
    }
    return static_cast<int>(n);
}

// The threads a call may use, for a process with these CPUs.
int thread_limit(const ProcessCpus& cpus)
{
    int n = cpus.count;
    if (n <= 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        n = hardware > 0 ? static_cast<int>(hardware) : 1;
    }
    n = std::min(n, kMaxThreads);
    const int cap = thread_cap_from_environment();
    if (cap > 0)
        n = std::min(n, cap);
    return std::max(n, 1);
}

std::atomic<Pool*> the_pool{nullptr};

#ifdef QUENVARO_POSIX_THREADS
// In a child after fork only the forking thread exists, and the pool's locks
// may be held by threads that did not come along.  The child starts afresh;
// the parent's pool stays behind in its memory, untouched.  The process id
// in the pool tells a child the same; the handler also covers a child whose
// id equals the one its pool was started with (a recycled id, or pid 1 of a
// new PID namespace forked from a pid 1).
void forget_pool_in_child()
{
    the_pool.store(nullptr, std::memory_order_relaxed);
}
#endif

// This process's pool, made at its first call; null if even that is
// refused.  One inherited from a parent process is never used or freed.
Pool* pool()
{
    const long here = current_process();
    Pool* p = the_pool.load(std::memory_order_acquire);
    if (p != nullptr && p->process == here)
        return p;
#ifdef QUENVARO_POSIX_THREADS
    // Once per process: a child inherits the handler.
    static const int registered = pthread_atfork(nullptr, nullptr, forget_pool_in_child);
    static_cast<void>(registered);
#endif
    // Never freed: parked workers may outlive every state, and the process
    // ends without waiting for them.
    const ProcessCpus cpus = process_cpus();
    Pool* fresh = new (std::nothrow) Pool(thread_limit(cpus), cpus);
    if (fresh == nullptr)
        return nullptr;
    while (!the_pool.compare_exchange_weak(p, fresh, std::memory_order_acq_rel)) {
        if (p != nullptr && p->process == here) {
            delete fresh;  // another thread's first call was quicker; no worker has started
            return p;
        }
    }
    return fresh;
}

std::int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// In a call that came right after the one before (less than kCloseGap
// between them: a script painting frame after frame, tile after tile), a
// worker that has done its part keeps spinning while the rest of the call
// is still being painted (at most kCallSpin), so that the next call finds
// it awake even when its part ended well before the slowest one; then
// kSpin more, as after any call.  Measured with bench/: back to back, the
// workers that slept after kSpin made the all-thread fill vary between 0.5
// and 0.9 of an OpenMP loop's speed (whose threads spin); spinning through
// the call brings it level.  A host whose calls are far apart gains nothing
// from it and would pay the CPU: 60 calls a second burnt twice the CPU.
// Nor do host threads that paint on their own while another call has the
// workers: eight such callers lost a fifth of their frames to it.
constexpr std::int64_t kCloseGap = 1'000'000;  // ns
constexpr std::chrono::microseconds kCallSpin{1000};

template <class Handed>
bool spin_through_call(Pool* pool, Handed handed)
{
    const auto until = std::chrono::steady_clock::now() + kCallSpin;
    while (pool->pending.load(std::memory_order_relaxed) != 0
           && pool->lone_calls.load(std::memory_order_relaxed) == 0) {
        for (int i = 0; i < 64; ++i) {
            if (handed())
                return true;
            cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
    }
    return spin_until(handed, kSpin);
}

// A worker: waits for its ticket to move, runs its part, counts it done.
void work(Pool* pool, int index, std::uint32_t seen)
{
#if defined(__linux__)
    // A new thread inherits its creator's mask: a caller pinned to one CPU
    // would pin every worker it starts there.
    if (pool->cpus.count > 0)
        sched_setaffinity(0, sizeof pool->cpus.set, &pool->cpus.set);
#endif
    Worker& me = pool->workers[index];
    for (;;) {
        std::uint32_t ticket = seen;
        const auto handed = [&] {
            ticket = me.ticket.load(std::memory_order_acquire);
            return ticket != seen;
        };
        const bool close = pool->close_calls.load(std::memory_order_relaxed);
        if (!(close ? spin_through_call(pool, handed) : spin_until(handed, kSpin))) {
            // Expecting the next call of a steady host: sleep until shortly
            // before it, then be ready.  A wake-up by timer leaves the worker
            // on its own CPU, where one by the caller may place it behind
            // another thread.
            const std::int64_t interval = pool->interval.load(std::memory_order_relaxed);
            const std::int64_t expected = pool->last_start.load(std::memory_order_relaxed) + interval;
            const std::int64_t ready_at = expected - kLead.count() * 1000;
            bool expect = interval > 0 && ready_at > now_ns();
            {
                std::unique_lock<std::mutex> lock(me.mutex);
                me.asleep = true;
                while ((ticket = me.ticket.load()) == seen) {
                    if (!expect) {
                        me.wake.wait(lock);
                        continue;
                    }
                    const std::chrono::steady_clock::time_point at{std::chrono::nanoseconds(ready_at)};
                    if (me.wake.wait_until(lock, at) == std::cv_status::timeout && me.ticket.load() == seen) {
                        me.asleep = false;
                        lock.unlock();
                        if (spin_until(handed, 2 * kLead))
                            break;  // unlocked, and already marked awake
                        lock.lock();
                        me.asleep = true;
                        expect = false;
                    }
                }
                // `asleep` is read by hand_over under the mutex: written
                // only while it is held.
                if (lock.owns_lock())
                    me.asleep = false;
            }
        }
        seen = ticket;
        pool->run(pool->context, index, pool->runs);
        // After this the job may be replaced: nothing of it is read again.
        // The last part done wakes the caller if it sleeps; whether it does
        // is read under the mutex it sleeps with (see wait_for_workers).
        if (pool->pending.fetch_sub(1) == 1) {
            bool caller_asleep;
            {
                std::lock_guard<std::mutex> lock(pool->done_mutex);
                caller_asleep = pool->caller_asleep;
            }
            if (caller_asleep)
                pool->done.notify_one();
        }
    }
}

// Starts worker `index` with every signal blocked, so that the host's
// handlers run on the host's own threads.  False when the system refuses.
bool start_worker(Pool* pool, int index)
{
#ifdef QUENVARO_POSIX_THREADS
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);  // a new thread inherits the mask
#endif
    bool started = true;
    try {
        const std::uint32_t seen = pool->workers[index].ticket.load();
        std::thread(work, pool, index, seen).detach();
    } catch (...) {
        started = false;  // std::system_error, or std::bad_alloc for its state
    }
#ifdef QUENVARO_POSIX_THREADS
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
#endif
    return started;
}

// Hands the current job's part `index` to its worker.
void hand_over(Pool* pool, int index)
{
    Worker& w = pool->workers[index];
    // The ticket moves under the worker's mutex, under which the worker
    // marks itself asleep and rechecks its ticket before it waits: either
    // it sees the new ticket, or this sees it asleep and wakes it.  The
    // mutex orders the two on every memory model and emulator.  A
    // handshake of two sequentially consistent atomics alone relies on
    // store-load ordering, and under qemu's user mode on x86 about one run
    // in eight of the path tests hung with every thread waiting.  A
    // spinning worker sees the ticket without the mutex.
    bool asleep;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.ticket.fetch_add(1, std::memory_order_release);
        asleep = w.asleep;
    }
    if (asleep)
        w.wake.notify_one();
}

// Waits until every worker's part is done.
void wait_for_workers(Pool* pool)
{
    if (spin_until([&] { return pool->pending.load(std::memory_order_acquire) == 0; }, kSpin))
        return;
    // As in hand_over, the mutex orders this against the last worker's
    // check: either that worker's count reaches this, or the worker sees
    // the caller asleep and wakes it.
    std::unique_lock<std::mutex> lock(pool->done_mutex);
    pool->caller_asleep = true;
    while (pool->pending.load(std::memory_order_acquire) != 0)
        pool->done.wait(lock);
    pool->caller_asleep = false;
}

int run_alone(RunFunction run, const void* context)
{
    run(context, 0, 1);
    return 1;
}

// Returns body() run with the calling thread's cancellation held off, then
// puts back the thread's own state; a cancellation requested meanwhile acts
// at the thread's next cancellation point after the call.  Waiting for the
// workers is such a point (a condition variable's wait), as is opening
// /proc when the pool starts: a call cancelled there would unwind while the
// workers still paint its job from the dying thread's stack, and leave the
// count of their pending parts to the next call.  Put back by hand, not by
// a destructor: under asynchronous cancellation the cancellation acts in
// that very call, and must not unwind out of a destructor.
template <class Body>
int uncancellable(Body body)
{
#ifdef QUENVARO_POSIX_THREADS
    int before = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before);
    const int result = body();
    pthread_setcancelstate(before, nullptr);
    return result;
#else
    return body();
#endif
}

int run_held(int runs, RunFunction run, const void* context, bool small)
{
    if (runs <= 1)
        return run_alone(run, context);
    Pool* p = pool();
    if (p == nullptr)
        return run_alone(run, context);
    if (small && now_ns() - p->last_end.load(std::memory_order_relaxed) > kSpin.count() * 1000) {
        // Nobody awake to take it.  Noted, so that a next small call right
        // after this one finds the workers worth waking.
        run_alone(run, context);
        p->last_end.store(now_ns(), std::memory_order_relaxed);
        return 1;
    }
    // Another thread's call has the workers: rather than wait for them, or
    // start more threads than there are CPUs, this call paints on its own.
    std::unique_lock<std::mutex> call(p->call, std::try_to_lock);
    if (!call.owns_lock()) {
        p->lone_calls.fetch_add(1, std::memory_order_relaxed);
        run_alone(run, context);
        p->lone_calls.fetch_sub(1, std::memory_order_relaxed);
        return 1;
    }

    int n = std::min(runs, p->limit);
    while (p->started < n - 1 && start_worker(p, p->started + 1))
        ++p->started;
    n = std::min(n, p->started + 1);
    if (n == 1)
        return run_alone(run, context);

    const std::int64_t start = now_ns();
    p->close_calls.store(start - p->last_end.load(std::memory_order_relaxed) < kCloseGap,
                         std::memory_order_relaxed);
    const std::int64_t since = start - p->last_start.load(std::memory_order_relaxed);
    p->interval.store(since < kSteadyInterval ? since : 0, std::memory_order_relaxed);
    p->last_start.store(start, std::memory_order_relaxed);
    p->run = run;
    p->context = context;
    p->runs = n;
    p->pending.store(n - 1);
    for (int i = 1; i < n; ++i)
        hand_over(p, i);
    run(context, 0, n);
    wait_for_workers(p);
    p->last_end.store(now_ns(), std::memory_order_relaxed);
    return n;
}

}  // namespace

int pool_thread_limit()
{
    return uncancellable([] {
        Pool* p = pool();
        return p != nullptr ? p->limit : 1;
    });
}

int run_in_parallel(int runs, RunFunction run, const void* context, bool small)
{
    return uncancellable([&] { return run_held(runs, run, context, small); });
}

}  // namespace quenvaro
