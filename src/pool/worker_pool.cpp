// The worker pool's mechanism.
//
// One pool per process, made by the first call, whichever copy of this code
// makes it: the shared library and the Lua module each hold one, and a
// process may load both, or several copies of the module; the first copy to
// need workers starts them and the others hand their jobs to it (see "One
// pool for every copy" below).  The caller and the workers it wants claim
// the job's parts, each its next part whenever it is free (from its own
// region of the items first, then from the others': see take_parts),
// until none is left; the caller then waits until every part is painted,
// never for a worker that claimed none (one that woke late, say).  Every
// hand-over is a ticket: the caller writes the job, then bumps the ticket
// of each worker it wants; a worker that sees its ticket move claims parts
// until none is left.  Both sides spin before they
// sleep on a condition variable; how long, and when a sleeping worker wakes
// of its own accord, is wait_policy.h's to say, from the times this file
// records.  What differs between systems is behind pool_platform.h.
#include "pool/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "export.h"
#include "pool/pool_platform.h"
#include "pool/wait_policy.h"

namespace quenvaro {

namespace {

// More threads than this are never used, whatever the CPU count.
constexpr int kMaxThreads = 256;

// A claim word's low half while a job is written (see Region); a job of
// more items is painted on the calling thread alone.
constexpr std::uint64_t kClosed = 0xFFFF'FFFFu;

std::int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Spins until changed() holds or `limit` ns have passed; returns whether it
// holds.  The clock is read once every 64 checks.
template <class Changed>
bool spin_until(Changed changed, std::int64_t limit)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(limit);
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (changed())
                return true;
            pool_platform::cpu_relax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return changed();
    }
}

// The claim word of one region of a job's items, on a cache line of its
// own (every claim writes it): the job's number in the high 32 bits, the
// region's first item not yet claimed in the low 32, kClosed there while a
// job is written.
struct alignas(64) Region {
    std::atomic<std::uint64_t> claim{kClosed};
};

// The half-open range of `items` that region `index` of `regions` covers:
// contiguous, in order, of lengths as equal as possible (the first
// items % regions one longer).
struct ItemRange {
    std::int64_t begin;
    std::int64_t end;
};

ItemRange region_items(std::int64_t items, int regions, int index)
{
    const std::int64_t base = items / regions;
    const std::int64_t longer = items % regions;
    const std::int64_t begin = index * base + std::min<std::int64_t>(index, longer);
    return ItemRange{begin, begin + base + (index < longer ? 1 : 0)};
}

// A worker's mailbox, one cache line apart from the next one's.
struct alignas(64) Worker {
    std::atomic<std::uint32_t> ticket{0};  // bumped once for each part handed over
    bool asleep = false;                   // waiting on `wake`; under `mutex`
    std::mutex mutex;
    std::condition_variable wake;
};

struct Pool {
    Pool(int thread_limit, const pool_platform::ProcessCpus& process_cpus)
        : limit(thread_limit), process(pool_platform::current_process()), cpus(process_cpus)
    {
    }

    const int limit;  // threads a call may use, the caller included
    const long process;  // the process it was started in
    const pool_platform::ProcessCpus cpus;

    // Held by the caller whose job the workers run, for the whole call.
    std::mutex call;
    int started = 0;  // workers 1 .. started are running (under `call`)

    // The job, written under `call` while the claim words are closed (see
    // take_parts); atomics, since a worker late for the last job may read
    // them while the next one is written.
    std::atomic<RunFunction> run{nullptr};
    std::atomic<const void*> context{nullptr};
    std::atomic<std::int64_t> items{0};  // in the parts
    std::atomic<std::int64_t> least{1};  // items of a part at least (wait_policy::least_part_items)
    std::atomic<int> threads{0};         // that claim its parts
    // The job's items cut into one region per thread (region_items), each
    // with its claim word (Region), opened under the job's number.
    std::uint32_t number = 0;  // the last job's; under `call`
    int regions_open = 0;      // regions the last job opened; under `call`
    Region regions[kMaxThreads];
    // The job's items painted, on a line of its own: the call ends when
    // they are all.
    alignas(64) std::atomic<std::int64_t> painted{0};

    // What the waiting policy reads (wait_policy.h; steady clock, ns): when
    // the last call that used the workers started, and the rhythm it found
    // (the smoothed interval); when the last call that could have used them
    // ended; the calls painting on their own thread because another call
    // had the workers.
    alignas(64) std::atomic<std::int64_t> last_start{0};
    std::atomic<std::int64_t> interval{0};
    std::atomic<bool> spin_through_call{false};
    std::atomic<std::int64_t> last_end{0};
    std::atomic<int> lone_calls{0};
    std::atomic<bool> painting{false};  // a call's parts are being painted

    bool caller_asleep = false;  // waiting on `done`; under `done_mutex`
    std::mutex done_mutex;
    std::condition_variable done;

    Worker workers[kMaxThreads];  // [0] unused: the caller's place
};

// Wakes the caller if it sleeps until every part is painted; whether it
// does is read under the mutex it sleeps with (see wait_for_parts).
void wake_caller(Pool* pool)
{
    bool caller_asleep;
    {
        std::lock_guard<std::mutex> lock(pool->done_mutex);
        caller_asleep = pool->caller_asleep;
    }
    if (caller_asleep)
        pool->done.notify_one();
}

// Claims parts of the current job and paints each until every item is
// claimed: first from the thread's own region (`home`: the caller's is 0,
// worker i's is i), then from each region after it in turn, so that a
// thread paints the items next to its own while it has them, and takes
// over what a slower thread has not yet begun; on a worker, wakes the
// caller after the job's last part.  A claim is one compare-and-swap of a
// region's word, from the item it names to the part's end: the thread that
// wins it paints those items alone.  The job read before the claim is the
// job the word names: the caller closes every word a thread may claim from
// before it writes a job, and every field is written with release and read
// with acquire, so a thread that read any field of a newer job cannot then
// win a claim on an older word.  A thread late for a job (woken after its
// parts are gone, its caller returned) finds the words spent, or closed,
// or naming the next job, which it may then help with.
void take_parts(Pool* pool, int home, bool on_caller)
{
    int region = home % std::max(pool->threads.load(std::memory_order_acquire), 1);
    int visited = 0;
    std::uint64_t word = pool->regions[region].claim.load(std::memory_order_acquire);
    for (;;) {
        const std::int64_t first = static_cast<std::int64_t>(word & kClosed);
        const RunFunction run = pool->run.load(std::memory_order_acquire);
        const void* const context = pool->context.load(std::memory_order_acquire);
        const std::int64_t items = pool->items.load(std::memory_order_acquire);
        const std::int64_t least = pool->least.load(std::memory_order_acquire);
        const int threads = pool->threads.load(std::memory_order_acquire);
        if (first == static_cast<std::int64_t>(kClosed) || region >= threads)
            return;  // a job is being written, or a later one of fewer regions
        const ItemRange r = region_items(items, threads, region);
        if (first >= r.end) {
            if (++visited >= threads)
                return;
            region = (region + 1) % threads;
            word = pool->regions[region].claim.load(std::memory_order_acquire);
            continue;
        }
        const std::int64_t end = first + wait_policy::part_items(r.end - first, least);
        const std::uint64_t claimed = (word & ~kClosed) | static_cast<std::uint64_t>(end);
        // On failure `word` is the claim word as another claim left it.
        if (!pool->regions[region].claim.compare_exchange_weak(word, claimed, std::memory_order_acq_rel,
                                                               std::memory_order_acquire))
            continue;
        run(context, first, end);
        // After the job's last part its caller may return: nothing of the
        // job is used again but through a claim.
        const std::int64_t length = end - first;
        if (pool->painted.fetch_add(length, std::memory_order_acq_rel) + length == items && !on_caller)
            wake_caller(pool);
        word = claimed;
    }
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
int thread_limit(const pool_platform::ProcessCpus& cpus)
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

// This process's pool, made at its first call; null if even that is
// refused.  One inherited from a parent process is never used or freed.
Pool* pool()
{
    const long here = pool_platform::current_process();
    Pool* p = the_pool.load(std::memory_order_acquire);
    if (p != nullptr && p->process == here)
        return p;
    // Once per process, before any worker runs this copy's code or a fork
    // its handler: a child inherits the handler, and the mappings.
    keep_loaded();
    static const bool registered = (pool_platform::on_fork_in_child(forget_pool_in_child), true);
    static_cast<void>(registered);
    // Never freed: parked workers may outlive every state, and the process
    // ends without waiting for them.
    const pool_platform::ProcessCpus cpus = pool_platform::process_cpus();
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

// A worker that has done its part in a call of spin_through_call: spins
// while wait_policy::keep_spinning_through_call says, then kSpin more, as
// after any call.
template <class Handed>
bool spin_through_call(Pool* pool, Handed handed)
{
    const auto began = std::chrono::steady_clock::now();
    std::int64_t spun = 0;
    while (wait_policy::keep_spinning_through_call(spun, pool->painting.load(std::memory_order_relaxed) ? 1 : 0,
                                                   pool->lone_calls.load(std::memory_order_relaxed))) {
        for (int i = 0; i < 64; ++i) {
            if (handed())
                return true;
            pool_platform::cpu_relax();
        }
        spun = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began)
                   .count();
    }
    return spin_until(handed, wait_policy::kSpin);
}

// A worker: names itself, waits for its ticket to move, claims parts until
// none is left, and waits again.
void work(Pool* pool, int index, std::uint32_t seen)
{
    pool_platform::run_on(pool->cpus);
    pool_platform::wake_on_time();
    char name[16];
    std::snprintf(name, sizeof name, "quenvaro-%d", index);
    pool_platform::name_this_thread(name);
    Worker& me = pool->workers[index];
    for (;;) {
        std::uint32_t ticket = seen;
        const auto handed = [&] {
            ticket = me.ticket.load(std::memory_order_acquire);
            return ticket != seen;
        };
        // The record as the last call left it; read again before parking,
        // for a call that has started meanwhile without this worker.
        const auto record = [pool] {
            return std::make_pair(pool->last_start.load(std::memory_order_relaxed),
                                  pool->interval.load(std::memory_order_relaxed));
        };
        const bool through = pool->spin_through_call.load(std::memory_order_relaxed);
        const auto after = record();
        const std::int64_t spin = wait_policy::spin_after_part(now_ns(), after.first, after.second);
        if (!(through ? spin_through_call(pool, handed) : spin_until(handed, spin))) {
            const auto latest = record();
            const wait_policy::Park park = wait_policy::park_at(now_ns(), latest.first, latest.second);
            bool timed = park.timed;
            {
                std::unique_lock<std::mutex> lock(me.mutex);
                me.asleep = true;
                while ((ticket = me.ticket.load()) == seen) {
                    if (!timed) {
                        me.wake.wait(lock);
                        continue;
                    }
                    const std::chrono::steady_clock::time_point at{std::chrono::nanoseconds(park.wake_at)};
                    if (me.wake.wait_until(lock, at) == std::cv_status::timeout && me.ticket.load() == seen) {
                        me.asleep = false;
                        lock.unlock();
                        if (spin_until(handed, wait_policy::kReadySpin))
                            break;  // unlocked, and already marked awake
                        lock.lock();
                        me.asleep = true;
                        timed = false;
                    }
                }
                // `asleep` is read by hand_over under the mutex: written
                // only while it is held.
                if (lock.owns_lock())
                    me.asleep = false;
            }
        }
        seen = ticket;
        take_parts(pool, index, false);
    }
}

struct WorkerStart {
    Pool* pool;
    int index;
};

// Starts the worker `context` names; false when the system refuses.
bool start_thread(void* context)
{
    const WorkerStart& start = *static_cast<const WorkerStart*>(context);
    try {
        const std::uint32_t seen = start.pool->workers[start.index].ticket.load();
        std::thread(work, start.pool, start.index, seen).detach();
        return true;
    } catch (...) {
        return false;  // std::system_error, or std::bad_alloc for its state
    }
}

// Starts worker `index` with every signal blocked, so that the host's
// handlers run on the host's own threads.  False when the system refuses.
bool start_worker(Pool* pool, int index)
{
    WorkerStart start{pool, index};
    return pool_platform::with_signals_blocked(start_thread, &start);
}

// Hands the current job to worker `index`.
void hand_over(Pool* pool, int index)
{
    Worker& w = pool->workers[index];
    // The ticket moves under the worker's mutex, under which the worker
    // marks itself asleep and rechecks its ticket before it waits: either
    // it sees the new ticket, or this sees it asleep and wakes it.  The
    // mutex orders the two on every memory model and emulator; a
    // handshake of two sequentially consistent atomics alone would rely on
    // store-load ordering, which an emulator need not keep.  A spinning
    // worker sees the ticket without the mutex.
    bool asleep;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.ticket.fetch_add(1, std::memory_order_release);
        asleep = w.asleep;
    }
    if (asleep)
        w.wake.notify_one();
}

// Waits until every one of the job's `items` is painted.
void wait_for_parts(Pool* pool, std::int64_t items)
{
    const auto all_painted = [&] { return pool->painted.load(std::memory_order_acquire) == items; };
    if (spin_until(all_painted, wait_policy::kSpin))
        return;
    // As in hand_over, the mutex orders this against the last part's
    // check: either its count reaches this, or its thread sees the caller
    // asleep and wakes it.
    std::unique_lock<std::mutex> lock(pool->done_mutex);
    pool->caller_asleep = true;
    while (!all_painted())
        pool->done.wait(lock);
    pool->caller_asleep = false;
}

// The whole job as one part, on the calling thread.
int run_alone(const wait_policy::CallDemand& demand, RunFunction run, const void* context)
{
    run(context, 0, demand.parts);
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
auto uncancellable(Body body)
{
    const int before = pool_platform::hold_off_cancellation();
    const auto result = body();
    pool_platform::restore_cancellation(before);
    return result;
}

int run_held(const wait_policy::CallDemand& demand, RunFunction run, const void* context)
{
    if (wait_policy::most_threads(demand) <= 1 || demand.parts >= static_cast<std::int64_t>(kClosed))
        return run_alone(demand, run, context);
    Pool* p = pool();
    if (p == nullptr)
        return run_alone(demand, run, context);
    const wait_policy::CallThreads take = wait_policy::threads_for_call(
        demand, p->limit, wait_policy::workers_awake(now_ns(), p->last_end.load(std::memory_order_relaxed)));
    if (take.threads == 1) {
        run_alone(demand, run, context);
        if (take.record_end)
            p->last_end.store(now_ns(), std::memory_order_relaxed);
        return 1;
    }
    // Another thread's call has the workers: rather than wait for them, or
    // start more threads than there are CPUs, this call paints on its own.
    std::unique_lock<std::mutex> call(p->call, std::try_to_lock);
    if (!call.owns_lock()) {
        p->lone_calls.fetch_add(1, std::memory_order_relaxed);
        run_alone(demand, run, context);
        p->lone_calls.fetch_sub(1, std::memory_order_relaxed);
        return 1;
    }

    int n = take.threads;
    while (p->started < n - 1 && start_worker(p, p->started + 1))
        ++p->started;
    n = std::min(n, p->started + 1);
    if (n == 1)
        return run_alone(demand, run, context);

    const std::int64_t start = now_ns();
    const wait_policy::CallRhythm rhythm = wait_policy::rhythm_at_start(
        start, p->last_start.load(std::memory_order_relaxed), p->last_end.load(std::memory_order_relaxed),
        p->interval.load(std::memory_order_relaxed));
    p->spin_through_call.store(rhythm.spin_through_call, std::memory_order_relaxed);
    p->interval.store(rhythm.interval, std::memory_order_relaxed);
    p->last_start.store(start, std::memory_order_relaxed);
    // The words closed (those of this job and of the last), then the job,
    // then each region's word opened at its first item under the job's
    // number (see take_parts).
    const std::uint64_t number = ++p->number;
    for (int r = 0; r < std::max(n, p->regions_open); ++r)
        p->regions[r].claim.store(number << 32 | kClosed, std::memory_order_relaxed);
    p->regions_open = n;
    p->run.store(run, std::memory_order_release);
    p->context.store(context, std::memory_order_release);
    p->items.store(demand.parts, std::memory_order_release);
    p->least.store(wait_policy::least_part_items(demand), std::memory_order_release);
    p->threads.store(n, std::memory_order_release);
    p->painted.store(0, std::memory_order_relaxed);
    p->painting.store(true, std::memory_order_relaxed);
    for (int r = 0; r < n; ++r)
        p->regions[r].claim.store(number << 32 | static_cast<std::uint64_t>(region_items(demand.parts, n, r).begin),
                                  std::memory_order_release);
    for (int i = 1; i < n; ++i)
        hand_over(p, i);
    take_parts(p, 0, true);
    wait_for_parts(p, demand.parts);
    p->painting.store(false, std::memory_order_relaxed);
    p->last_end.store(now_ns(), std::memory_order_relaxed);
    return n;
}

// This copy's own pool, as the other copies call it.
int own_thread_limit()
{
    return uncancellable([] {
        Pool* p = pool();
        return p != nullptr ? p->limit : 1;
    });
}

int own_run_in_parallel(const wait_policy::CallDemand* demand, RunFunction run, const void* context)
{
    return uncancellable([&] { return run_held(*demand, run, context); });
}

// One pool for every copy.  Each copy of this code (the library, the
// module, a second copy of the module) exports a link to its pool under
// one name, and the first copy that needs workers elects the pool of the
// whole process: under the locks of every copy it finds loaded, taken in
// the order of their addresses, it takes the pool some copy already uses,
// or else its own, and records that choice in every copy that has none
// yet.  Two copies cannot both choose their own: the one that chooses
// later either was found, and told, by the one before, or was loaded after
// that one started looking, and then found it and its choice.  A choice
// holds for the copy's lifetime; the pool it names starts afresh in a child
// process by itself.  The link's layout and meaning, that of the demand it
// carries (wait_policy::CallDemand) included, never change under one name:
// a change takes the next number, and copies of different numbers keep a
// pool each.
}  // namespace

struct quenvaro_pool_link {
    int (*thread_limit)();
    int (*run_in_parallel)(const wait_policy::CallDemand* demand, RunFunction run, const void* context);
    void (*lock)();  // the copy's election lock
    void (*unlock)();
    const quenvaro_pool_link* (*chosen)();  // under the lock; null while undecided
    void (*choose)(const quenvaro_pool_link* pool);  // under the lock
};

namespace {

constexpr const char* kLinkName = "quenvaro_pool_link_3";

// 0 when free, else current_process() + 1 of its holder: a child process
// made while another thread held it (fork, _Fork, clone) takes it over.
std::atomic<long> election{0};
std::atomic<const quenvaro_pool_link*> chosen_pool{nullptr};

void lock_election()
{
    const long mine = pool_platform::current_process() + 1;
    for (;;) {
        long held = election.load(std::memory_order_relaxed);
        if (held != mine) {
            if (election.compare_exchange_weak(held, mine, std::memory_order_acquire))
                return;
        } else {
            std::this_thread::yield();  // another thread of this process elects
        }
    }
}

void unlock_election()
{
    election.store(0, std::memory_order_release);
}

const quenvaro_pool_link* chosen()
{
    return chosen_pool.load(std::memory_order_acquire);
}

void choose(const quenvaro_pool_link* pool)
{
    chosen_pool.store(pool, std::memory_order_release);
}

const quenvaro_pool_link kLink{own_thread_limit, own_run_in_parallel, lock_election, unlock_election, chosen,
                               choose};

// The pool of every copy in the process, chosen as said above.  This copy's
// own where the others cannot be looked for (or memory runs out).
const quenvaro_pool_link* elect()
{
    try {
        std::vector<const quenvaro_pool_link*> links{&kLink};
        for (pool_platform::Exported f : pool_platform::exported_everywhere(kLinkName)) {
            const quenvaro_pool_link* (*find)();
            static_assert(sizeof find == sizeof f, "a function pointer holds any other");
            std::memcpy(&find, &f, sizeof find);
            links.push_back(find());
        }
        std::sort(links.begin(), links.end(), std::less<const quenvaro_pool_link*>());
        links.erase(std::unique(links.begin(), links.end()), links.end());
        for (const quenvaro_pool_link* l : links)
            l->lock();
        const quenvaro_pool_link* pool = nullptr;
        for (const quenvaro_pool_link* l : links)
            if ((pool = l->chosen()) != nullptr)
                break;
        if (pool == nullptr)
            pool = &kLink;
        for (const quenvaro_pool_link* l : links)
            if (l->chosen() == nullptr)
                l->choose(pool);
        for (auto l = links.rbegin(); l != links.rend(); ++l)
            (*l)->unlock();
        return pool;
    } catch (...) {
        return &kLink;  // std::bad_alloc
    }
}

// The pool this copy's calls use.
const quenvaro_pool_link* process_pool()
{
    if (const quenvaro_pool_link* pool = chosen())
        return pool;
    return uncancellable(elect);
}

}  // namespace

// The link to this copy's pool, for the other copies in the process.
QUENVARO_EXPORT const quenvaro_pool_link* quenvaro_pool_link_3()
{
    return &kLink;
}

void keep_loaded()
{
    static const bool kept = (pool_platform::stay_loaded(&the_pool), true);
    static_cast<void>(kept);
}

int pool_thread_limit()
{
    return process_pool()->thread_limit();
}

int run_in_parallel(const wait_policy::CallDemand& demand, RunFunction run, const void* context)
{
    // A call that paints alone never looks for the other copies, nor needs
    // its cancellation held off: it waits for nothing.
    if (wait_policy::most_threads(demand) <= 1)
        return run_alone(demand, run, context);
    return process_pool()->run_in_parallel(&demand, run, context);
}

}  // namespace quenvaro
