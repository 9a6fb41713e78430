// The module's own threads.  A library that lives in someone else's
// process behaves as a guest there: its workers are started by the first
// call that needs them, sleep between calls after a short spin, take none of
// the host's signals, survive neither a refused thread, a fork nor a
// cancelled caller as a problem, and never outnumber the CPUs the process
// may use, whatever CPU the calling thread is pinned to.
#ifndef QUENVARO_FILL_WORKER_POOL_H
#define QUENVARO_FILL_WORKER_POOL_H

#include <algorithm>
#include <cstdint>

namespace quenvaro {

// Part `index` of a job cut into `runs` parts.  Must not throw.
using RunFunction = void (*)(const void* context, int index, int runs);

// The threads a call may use, the calling one included: the CPUs this
// process may run on (on Linux the union of its threads' affinity masks,
// not the calling thread's alone), capped by OMP_NUM_THREADS where that is
// a positive number.  Read when the pool starts: at the first call, and
// again at the first call in a child process, however it was made (fork,
// _Fork, clone).  The workers run on those CPUs, whatever the mask of the
// thread that started them.
int pool_thread_limit();

// Calls run(context, i, n) once for every i in 0 .. n-1, each on a thread of
// its own: part 0 on the calling thread, the others on the pool's workers.
// n is `runs`, or fewer: no more than pool_thread_limit(), no more than the
// workers the system let the pool start (a refused thread is tried again by
// a later call), 1 when another thread's call has the workers, and no more
// than `asleep_runs` unless the workers are still awake after a call that
// ended moments ago: a call that must wake them takes fewer, whose parts are
// long enough to pay for their wake-up.
// Returns n once every part has returned.  No cancellation (POSIX
// pthread_cancel) acts inside the call: one requested meanwhile stays
// pending, and acts at the caller's next cancellation point after it.
constexpr int kAllRuns = 1 << 30;
int run_in_parallel(int runs, RunFunction run, const void* context, int asleep_runs = kAllRuns);

// The half-open range of `items` that part `index` of `runs` covers:
// contiguous, in order, of lengths as equal as possible (the first
// items % runs parts one longer).
struct ItemRange {
    std::int64_t begin;
    std::int64_t end;
};

inline ItemRange run_items(std::int64_t items, int runs, int index)
{
    const std::int64_t base = items / runs;
    const std::int64_t longer = items % runs;
    const std::int64_t begin = index * base + std::min<std::int64_t>(index, longer);
    return ItemRange{begin, begin + base + (index < longer ? 1 : 0)};
}

}  // namespace quenvaro

#endif
