// How many of the worker pool's threads a call takes, and how they wait:
// when they spin, when they sleep and when a sleeping worker wakes up of
// its own accord.  Pure functions of a call's size, of the steady clock's
// time and of what the pool records of its calls, so that a test can drive
// them without a thread or a clock; the pool (worker_pool.cpp) reads the
// clock and the record, and does what they say.
//
// The aim: calls in quick succession never pay for a wake-up; a host that
// calls sixty times a second finds every worker asleep in between and ready
// when its next frame is due, and burns at most 1.5 times the CPU of one
// thread painting its frames, each call taking at most 1.3 times a
// back-to-back call (aims: how near a machine comes is measured in
// docs/speed.md); nothing spins while the host is idle.  What a steady
// host's frame costs beyond its painting is each worker's spin: a short one
// after its parts (kSteadySpin), and the one from its timed wake-up to the
// call (about kLead less the timer's lateness, plus the error of the
// guessed start), so a frame takes no more workers than its pixels pay for
// (threads_for_call).
//
// Every time is in nanoseconds of the steady clock.
#ifndef QUENVARO_POOL_WAIT_POLICY_H
#define QUENVARO_POOL_WAIT_POLICY_H

#include <cstdint>

namespace quenvaro {
namespace wait_policy {

// How long a worker that has found no part left, and a caller waiting for
// the last parts, spin before they sleep: long enough to bridge the gap
// between back-to-back calls many times over, short enough that a host
// calling every 1/60 s loses little CPU to it.
constexpr std::int64_t kSpin = 50'000;

// How long a worker that has done its parts in a steady host's call spins
// before it sleeps (see spin_after_part).
constexpr std::int64_t kSteadySpin = 10'000;

// A call that starts less than this after the last one ended is one of a
// run of close calls (a script painting frame after frame, tile after tile).
constexpr std::int64_t kCloseGap = 1'000'000;

// In a close call, how long at most a worker that has done its parts spins
// while the rest of the call is still painted, before its kSpin.
constexpr std::int64_t kCallSpin = 1'000'000;

// Calls further apart than this are not a steady host's frames.
constexpr std::int64_t kSteadyInterval = 100'000'000;

// How long before a steady host's next call its sleeping workers wake up,
// and how long they then spin for it before they sleep again.  Their timers
// fire late on a virtual machine's idle CPU, even once the timer slack is
// off (pool_platform.h; how late is measured in docs/speed.md): some are
// awake a little before the call, others start into it.  A worker that
// starts late claims fewer parts and holds nothing up, so the lead is
// short: each microsecond of it is spun by every worker the last call had.
// The ready spin covers the lead and a host's own lateness, which varies
// by up to 100 us from call to call.
constexpr std::int64_t kLead = 50'000;
constexpr std::int64_t kReadySpin = kLead + 100'000;

// What a call that has the workers learns from the record at its start.
struct CallRhythm {
    // Whether a worker that has done its parts spins through the rest of the
    // call (see keep_spinning_through_call), not only kSpin after it.
    bool spin_through_call;
    // A steady host's interval between the starts of its calls, smoothed;
    // 0 where the calls are not a steady host's.
    std::int64_t interval;
};

// Calls whose interval differs from the smoothed one by more than this
// share of it start a new rhythm rather than adjust the old one.
constexpr std::int64_t kRhythmChange = 8;  // 1/8
// Each steady call moves the smoothed interval by this share of its
// difference from it.
constexpr std::int64_t kRhythmStep = 8;  // 1/8

// The rhythm of a call starting at `start`, when the last call that had the
// workers started at `last_start` with the smoothed `last_interval`, and
// the last call that could have had them ended at `last_end`.  Spinning
// through a call pays only in a run of close calls, where the next call
// then finds every worker awake however early its parts ended; a host whose
// calls are far apart would pay the CPU and gain nothing.  A host's calls
// start late by its own timer's wake-up, which varies by tens of
// microseconds: the last interval alone, as a guess of the next, would
// carry the variation of two starts, the smoothed one carries little.
constexpr CallRhythm rhythm_at_start(std::int64_t start, std::int64_t last_start,
                                     std::int64_t last_end, std::int64_t last_interval)
{
    const std::int64_t since = start - last_start;
    const bool close = start - last_end < kCloseGap;
    if (since >= kSteadyInterval)
        return CallRhythm{close, 0};
    const std::int64_t change = since - last_interval;
    const bool same_rhythm = last_interval > 0 && change * kRhythmChange < last_interval
                             && -change * kRhythmChange < last_interval;
    return CallRhythm{close, same_rhythm ? last_interval + change / kRhythmStep : since};
}

// Whether the workers are still awake at `now` after the last call, which
// ended at `last_end`: a call that would have to wake them takes fewer of
// them (threads_for_call), since waking a sleeping worker costs more than a
// short part gains from it.
constexpr bool workers_awake(std::int64_t now, std::int64_t last_end)
{
    return now - last_end <= kSpin;
}

// A call takes as many threads as it has this many pixels for (and no
// more than its job has parts): below it, a thread's part is too short to
// pay for the hand-over even to a worker that is awake.  Measured with
// bench/.
constexpr std::int64_t kPixelsPerThread = 1024;

// A call that finds the workers asleep (a steady host's frame, whose
// workers wake shortly before it, or any call after a pause) takes a
// thread per this many pixels, and one of fewer than twice this paints on
// the calling thread alone: every worker it readies costs a wake-up and the
// spin that covers the wake-up's lateness, long where the system is slow to
// wake a thread (a virtual machine's idle CPU): about what one core paints
// this many pixels in.  A call right after another finds them still awake,
// as in a script that paints tile after tile or frame after frame, and
// takes them all.  Measured with bench/host_loop_bench.cpp (docs/speed.md).
constexpr std::int64_t kWakePixels = 131072;

// A call's items are painted in parts that its threads claim one after
// another, each thread its next part as soon as it is free, so that a
// thread that runs slower (a CPU that shares its core, a worker that woke
// late) paints fewer.  The items are cut into one region per thread; a
// thread claims from its own region first, then from the others', and
// each claim takes 1/kPartShare of what is left of the region: long parts
// first, shorter ones as the region runs out, so that a thread that comes
// to help finds parts to take and the threads end close together.  A part
// holds at least kPartPixels pixels where the call has them: shorter parts
// would cost more in claims than they even out.  A quarter rather than a
// half: a thread that the system stops while it paints a part holds up
// the call until it runs again, and shorter parts leave it less to hold.  Measured with bench/
// (docs/speed.md).
constexpr std::int64_t kPartShare = 4;
constexpr std::int64_t kPartPixels = 16384;

// What a call asks of the pool.  Its layout is part of the link between
// the copies of the pool in a process (worker_pool.cpp): a change to it
// takes the link's next number.
struct CallDemand {
    // The most parts its job can be cut into (its columns, strips or rows).
    std::int64_t parts = 1;
    // The pixels it paints.
    std::int64_t pixels = 0;
    // The caller's own cap on its threads, the calling one included; 0 or
    // less: none.
    std::int64_t max_threads = 0;
    // A thread per this many pixels at most (read as 1 where less).
    std::int64_t pixels_per_thread = kPixelsPerThread;
    // Where the workers are asleep, a thread per this many; 0 or less: as
    // many as where they are awake.
    std::int64_t wake_pixels = kWakePixels;
    // A part at least this many pixels (read as 1 where less).
    std::int64_t part_pixels = kPartPixels;
};

// How many threads a call takes.
struct CallThreads {
    int threads;  // the calling one included; 1: it paints alone
    // Whether it paints alone for the workers' being asleep alone: its end
    // is then recorded as that of a call that could have had them, so that
    // a next small call right after it finds them worth waking.
    bool record_end;
};

// The threads a call of this demand takes at most: where the workers are
// awake and the pool has threads enough.  A call for which this is 1
// never needs the pool.
constexpr std::int64_t most_threads(const CallDemand& d)
{
    const std::int64_t per_thread = d.pixels_per_thread > 1 ? d.pixels_per_thread : 1;
    std::int64_t n = d.pixels / per_thread;
    if (d.parts < n)
        n = d.parts;
    if (d.max_threads > 0 && d.max_threads < n)
        n = d.max_threads;
    return n > 1 ? n : 1;
}

// The threads a call of demand `d` takes when the pool lets a call use
// `limit` (pool_thread_limit()) and its workers are `awake` or not
// (workers_awake): the pool then gives it as many of them as it has
// started (a refused thread is tried again by a later call), or the
// calling thread alone when another thread's call has them.
constexpr CallThreads threads_for_call(const CallDemand& d, int limit, bool awake)
{
    std::int64_t n = most_threads(d);
    if (n <= 1)
        return CallThreads{1, false};
    if (!awake && d.wake_pixels > 0) {
        const std::int64_t asleep = d.pixels / d.wake_pixels;
        if (asleep <= 1)
            return CallThreads{1, true};
        if (asleep < n)
            n = asleep;
    }
    if (limit < n)
        n = limit > 1 ? limit : 1;
    return CallThreads{static_cast<int>(n), false};
}

// The fewest items of a part of demand `d`: as many as hold its
// part_pixels, at least 1.
constexpr std::int64_t least_part_items(const CallDemand& d)
{
    const std::int64_t parts = d.parts > 1 ? d.parts : 1;
    const std::int64_t per_item = d.pixels / parts > 1 ? d.pixels / parts : 1;
    const std::int64_t least = (d.part_pixels + per_item - 1) / per_item;
    return least > 1 ? least : 1;
}

// The items of the next part claimed from a region of which `left` items
// are left to claim, a part holding at least `least` of them
// (least_part_items): 1/kPartShare of what is left, rounded up, and no
// more than is left.
constexpr std::int64_t part_items(std::int64_t left, std::int64_t least)
{
    std::int64_t n = (left + kPartShare - 1) / kPartShare;
    if (n < least)
        n = least;
    return n < left ? n : left;
}

// Whether a worker that has done its parts in a call with spin_through_call
// keeps spinning, `spun` after it began to: while the call's last parts
// are still being painted (`pending`: not 0), for at most kCallSpin, and
// never while there are `lone_calls` (calls painting on their own thread
// because another call had the workers), whose CPUs a spinning worker
// would take.
constexpr bool keep_spinning_through_call(std::int64_t spun, int pending, int lone_calls)
{
    return pending != 0 && lone_calls == 0 && spun < kCallSpin;
}

// How a worker sleeps once its spin has found no new part.
struct Park {
    // Whether it wakes up of its own accord at `wake_at`, then spins for
    // kReadySpin, and only then sleeps until it is woken.  A wake-up by
    // timer leaves the worker on its own CPU, where one by the caller may
    // place it behind another thread.
    bool timed;
    std::int64_t wake_at;
};

// When a steady host's workers get ready for its next call: kLead before
// it is due, one interval after the last call that had the workers started
// at `last_start`.
constexpr std::int64_t ready_for_next(std::int64_t last_start, std::int64_t interval)
{
    return last_start + interval - kLead;
}

// How a worker parking at `now` sleeps, when the last call that had the
// workers started at `last_start` with that `interval` (0: no steady
// rate): a steady host's next call is due one interval after the last, and
// its workers wake kLead before it, unless that moment has passed.  Only
// the workers that call had park so: a call that takes fewer (a small
// frame, see threads_for_call) readies no more than it takes.
constexpr Park park_at(std::int64_t now, std::int64_t last_start, std::int64_t interval)
{
    const std::int64_t ready_at = ready_for_next(last_start, interval);
    return interval > 0 && ready_at > now ? Park{true, ready_at} : Park{false, 0};
}

// How long a worker that has done its parts at `now` spins for a next part
// before it parks, where it did not spin through the call: kSpin, unless a
// steady host's next call is due long after that.  Its spin then only
// bridges the gap to a call made right after this one (a host that paints
// two layers a frame), and costs every worker every frame.
constexpr std::int64_t spin_after_part(std::int64_t now, std::int64_t last_start, std::int64_t interval)
{
    return interval > 0 && ready_for_next(last_start, interval) > now + kSpin ? kSteadySpin : kSpin;
}

}  // namespace wait_policy
}  // namespace quenvaro

#endif
