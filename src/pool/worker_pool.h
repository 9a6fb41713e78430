// The module's own threads.  A library that lives in someone else's
// process behaves as a guest there: its workers are started by the first
// call that needs them, sleep between calls after a short spin, take none of
// the host's signals, survive neither a refused thread, a fork nor a
// cancelled caller as a problem, and never outnumber the CPUs the process
// may use, whatever CPU the calling thread is pinned to.
#ifndef QUENVARO_POOL_WORKER_POOL_H
#define QUENVARO_POOL_WORKER_POOL_H

#include <cstdint>

#include "pool/wait_policy.h"

namespace quenvaro {

// Items first .. end - 1 of a job's items: one part, painted by whichever
// thread claimed it.  Must not throw.
using RunFunction = void (*)(const void* context, std::int64_t first, std::int64_t end);

// The threads a call may use, the calling one included: the CPUs this
// process may run on (on Linux the union of its threads' affinity masks,
// not the calling thread's alone), capped by OMP_NUM_THREADS where that is
// a positive number.  Read when the pool starts: at the first call, and
// again at the first call in a child process, however it was made (fork,
// _Fork, clone).  The workers run on those CPUs, whatever the mask of the
// thread that started them.
int pool_thread_limit();

// Cuts the job's demand.parts items into contiguous parts and calls
// run(context, first, end) once for each, on n threads: the calling one
// and n - 1 of the pool's workers, each claiming the next part whenever it
// is free (wait_policy::part_items says how long), so that a slow thread
// or one that starts late paints fewer parts.  Every item is in exactly one
// part; which thread paints which part is not known beforehand.  On one
// thread, one part of every item.
// n is what wait_policy::threads_for_call gives for `demand` (no more than
// its items, pool_thread_limit(), or the threads its pixels pay for, fewer
// where the workers must be woken), or fewer: no more than the workers the
// system let the pool start (a refused thread is tried again by a later
// call), 1 when another thread's call has the workers.
// Returns n once every part has returned.  No cancellation (POSIX
// pthread_cancel) acts inside the call: one requested meanwhile stays
// pending, and acts at the caller's next cancellation point after it.
int run_in_parallel(const wait_policy::CallDemand& demand, RunFunction run, const void* context);

// The same for a job of `items` items each worth a thread of its own, and
// a part of its own, whether the workers are awake or not.
inline int run_in_parallel(std::int64_t items, RunFunction run, const void* context)
{
    wait_policy::CallDemand demand;
    demand.parts = items;
    demand.pixels = items;
    demand.pixels_per_thread = 1;
    demand.wake_pixels = 0;
    demand.part_pixels = 1;
    return run_in_parallel(demand, run, context);
}

// Keeps the binary that holds this copy of the pool (the shared library,
// or a Lua module) mapped until the process ends, also after its host lets
// it go (pool_platform::stay_loaded).  The pool does so itself before its
// first worker starts; the Lua module also when it is required, so that a
// new state requires the same copy.  Each call after the first changes
// nothing.
void keep_loaded();

}  // namespace quenvaro

#endif
