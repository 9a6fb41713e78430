// The worker pool's policy, driven by sizes and timestamps alone: each row
// a call (how many threads it takes) or a moment of a host's life
// (back-to-back calls, a steady 60 frames a second, a pause, a lone call
// beside a busy pool) and what the pool must do then.
// Times are ns of the steady clock; the first call finds the record at 0.
#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>

#include "pool/wait_policy.h"

namespace quenvaro {
namespace wait_policy {
namespace {

constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kFrame = 16'667 * kUs;  // 1/60 s
constexpr std::int64_t kBoot = 5'000 * kMs;    // a steady clock long since started

// A region of a call's items claimed part after part: the parts cover
// every item once, each holds at least the least a demand allows (the
// last may hold what is left), and they shrink as the region runs out.
TEST(WaitPolicy, ClaimsOfARegion)
{
    const struct {
        const char* story;
        std::int64_t items, pixels, part_pixels;  // the call's
        std::int64_t region;                      // items in the region
        std::int64_t least, first, parts;         // the least part, the first part, how many
    } cases[] = {
        {"1920x1080 in strips, 15 regions", 120, 1920 * 1080, kPartPixels, 8, 1, 2, 6},
        {"3840x2160 in strips, 15 regions", 240, 3840 * 2160, kPartPixels, 16, 1, 4, 8},
        {"1920x1080 in rows, 15 regions", 1080, 1920 * 1080, kPartPixels, 72, 9, 18, 7},
        {"parts of 1 item at the least", 40, 40, 1, 13, 1, 4, 7},
        {"a frame smaller than a part: one part", 64, 64 * 64, kPartPixels, 32, 256, 32, 1},
        {"no pixels counted: one part", 10, 0, kPartPixels, 5, kPartPixels, 5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        CallDemand d;
        d.parts = c.items;
        d.pixels = c.pixels;
        d.part_pixels = c.part_pixels;
        const std::int64_t least = least_part_items(d);
        EXPECT_EQ(c.least, least);
        std::int64_t first = 0, parts = 0, previous = c.region;
        while (first < c.region) {
            const std::int64_t n = part_items(c.region - first, least);
            if (parts == 0) {
                EXPECT_EQ(c.first, n);
            }
            ASSERT_GE(n, 1);
            ASSERT_LE(n, previous) << "part " << parts;
            ASSERT_TRUE(n >= least || first + n == c.region) << "part " << parts;
            previous = n;
            first += n;
            ++parts;
        }
        EXPECT_EQ(c.region, first);
        EXPECT_EQ(c.parts, parts);
    }
}

TEST(WaitPolicy, RhythmAtACallsStart)
{
    const struct {
        const char* story;
        std::int64_t start, last_start, last_end, last_interval;
        bool spin_through_call;
        std::int64_t interval;
    } cases[] = {
        {"the first call", kBoot, 0, 0, 0, false, 0},
        {"back to back", kBoot + 2 * kMs, kBoot, kBoot + 2 * kMs - 10 * kUs, 0, true, 2 * kMs},
        {"just inside the close gap", kBoot + 5 * kMs, kBoot, kBoot + 5 * kMs - kCloseGap + 1, 0, true,
         5 * kMs},
        {"at the close gap", kBoot + 5 * kMs, kBoot, kBoot + 5 * kMs - kCloseGap, 0, false, 5 * kMs},
        {"a steady host's second frame", kBoot + kFrame, kBoot, kBoot + 2 * kMs, 0, false, kFrame},
        // The smoothed interval moves by an eighth of a frame's difference.
        {"a frame 80 us late", kBoot + kFrame + 80 * kUs, kBoot, kBoot + 2 * kMs, kFrame, false,
         kFrame + 10 * kUs},
        {"a frame 80 us early", kBoot + kFrame - 80 * kUs, kBoot, kBoot + 2 * kMs, kFrame, false,
         kFrame - 10 * kUs},
        {"just inside a new rhythm", kBoot + kFrame + kFrame / kRhythmChange - 1, kBoot, kBoot + 2 * kMs,
         kFrame, false, kFrame + (kFrame / kRhythmChange - 1) / kRhythmStep},
        {"a new rhythm, slower", kBoot + 2 * kFrame, kBoot, kBoot + 2 * kMs, kFrame, false, 2 * kFrame},
        {"a new rhythm, faster", kBoot + kFrame / 2, kBoot, kBoot + 2 * kMs, kFrame, false, kFrame / 2},
        {"just inside the steady interval", kBoot + kSteadyInterval - 1, kBoot, kBoot + kMs, 0, false,
         kSteadyInterval - 1},
        {"at the steady interval", kBoot + kSteadyInterval, kBoot, kBoot + kMs, kFrame, false, 0},
        {"after a pause", kBoot + 3'000 * kMs, kBoot, kBoot + 2 * kMs, kFrame, false, 0},
        // A small call painted alone moments ago keeps the workers awake
        // without having had them.
        {"after a small call alone", kBoot + 500 * kMs, kBoot, kBoot + 500 * kMs - 20 * kUs, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        const CallRhythm r = rhythm_at_start(c.start, c.last_start, c.last_end, c.last_interval);
        EXPECT_EQ(c.spin_through_call, r.spin_through_call);
        EXPECT_EQ(c.interval, r.interval);
    }
}

TEST(WaitPolicy, WorkersAwakeOnlyForTheirSpinAfterACall)
{
    const struct {
        const char* story;
        std::int64_t now, last_end;
        bool awake;
    } cases[] = {
        {"no call yet", kBoot, 0, false},
        {"right after a call", kBoot + 10 * kUs, kBoot, true},
        {"at the end of the spin", kBoot + kSpin, kBoot, true},
        {"just after the spin", kBoot + kSpin + 1, kBoot, false},
        {"a frame later", kBoot + kFrame, kBoot, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        EXPECT_EQ(c.awake, workers_awake(c.now, c.last_end));
    }
}

// How many threads a call takes, from its size, the pool's limit and
// whether the workers are awake: each row a call, with the demand the fill
// makes of the pool (its parts, its pixels, its caller's cap, and the
// default pixels a thread unless the row says otherwise).
TEST(WaitPolicy, ThreadsForACall)
{
    constexpr std::int64_t kP = kPixelsPerThread, kW = kWakePixels;
    constexpr std::int64_t kFullHd = 1920 * 1080, kSmall = 640 * 360;
    const struct {
        const char* story;
        std::int64_t parts, pixels, max_threads, pixels_per_thread, wake_pixels;
        int limit;
        bool awake;
        int threads;
        bool record_end;
    } cases[] = {
        {"too small for a second thread", 64, 2 * kP - 1, 0, kP, kW, 16, true, 1, false},
        {"two threads' pixels", 64, 2 * kP, 0, kP, kW, 16, true, 2, false},
        {"a 1920x1080 frame, awake: every thread", 240, kFullHd, 0, kP, kW, 16, true, 16, false},
        {"the same frame asleep: a thread per kWakePixels", 240, kFullHd, 0, kP, kW, 16, false, 15, false},
        {"asleep, a smaller pool", 240, kFullHd, 0, kP, kW, 8, false, 8, false},
        {"a 640x360 frame asleep paints alone, its end recorded", 80, kSmall, 0, kP, kW, 16, false, 1, true},
        {"the same frame awake", 80, kSmall, 0, kP, kW, 16, true, 16, false},
        {"asleep, just under twice kWakePixels", 80, 2 * kW - 1, 0, kP, kW, 16, false, 1, true},
        {"asleep, twice kWakePixels", 80, 2 * kW, 0, kP, kW, 16, false, 2, false},
        {"fewer parts than threads", 3, kFullHd, 0, kP, kW, 16, true, 3, false},
        {"asleep, fewer parts than the threads it would wake", 3, kFullHd, 0, kP, kW, 16, false, 3, false},
        {"the caller's cap", 240, kFullHd, 2, kP, kW, 16, true, 2, false},
        {"a cap of one: alone, nothing recorded", 240, kFullHd, 1, kP, kW, 16, false, 1, false},
        {"a tiny call asleep: alone, nothing recorded", 64, 100, 0, kP, kW, 16, false, 1, false},
        {"a pool of one thread", 240, kFullHd, 0, kP, kW, 1, true, 1, false},
        {"wake_pixels 0: asleep takes them all", 80, kSmall, 0, kP, 0, 16, false, 16, false},
        {"pixels_per_thread 0 counts as 1", 7, 7, 0, 0, 0, 16, false, 7, false},
        {"one part", 1, kFullHd, 0, kP, kW, 16, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        CallDemand d;
        d.parts = c.parts;
        d.pixels = c.pixels;
        d.max_threads = c.max_threads;
        d.pixels_per_thread = c.pixels_per_thread;
        d.wake_pixels = c.wake_pixels;
        const CallThreads t = threads_for_call(d, c.limit, c.awake);
        EXPECT_EQ(c.threads, t.threads);
        EXPECT_EQ(c.record_end, t.record_end);
        // The pool skips itself for a call whose most is one thread.
        EXPECT_LE(t.threads, most_threads(d));
    }
}

TEST(WaitPolicy, SpinThroughACallWhileItPaintsAndNobodyPaintsAlone)
{
    const struct {
        const char* story;
        std::int64_t spun;
        int pending, lone_calls;
        bool keeps;
    } cases[] = {
        {"others still painting", 0, 3, 0, true},
        {"others still painting, late", kCallSpin - 1, 1, 0, true},
        {"for at most kCallSpin", kCallSpin, 1, 0, false},
        {"the call's parts all done", 10 * kUs, 0, 0, false},
        {"a call painting alone beside it", 10 * kUs, 3, 1, false},
        {"several painting alone", 0, 3, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        EXPECT_EQ(c.keeps, keep_spinning_through_call(c.spun, c.pending, c.lone_calls));
    }
}

TEST(WaitPolicy, ShortSpinAfterAPartOnlyWhereASteadyHostsNextCallIsFar)
{
    const struct {
        const char* story;
        std::int64_t now, last_start, interval, spin;
    } cases[] = {
        {"no steady rate seen", kBoot + 3 * kMs, kBoot, 0, kSpin},
        {"a steady host's frame", kBoot + 3 * kMs, kBoot, kFrame, kSteadySpin},
        {"back to back, next call due within the spin", kBoot + 2 * kMs - kLead - kSpin, kBoot, 2 * kMs,
         kSpin},
        {"just before that", kBoot + 2 * kMs - kLead - kSpin - 1, kBoot, 2 * kMs, kSteadySpin},
        {"the next call is late", kBoot + kFrame + kMs, kBoot, kFrame, kSpin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        EXPECT_EQ(c.spin, spin_after_part(c.now, c.last_start, c.interval));
    }
}

TEST(WaitPolicy, ParkUntilShortlyBeforeASteadyHostsNextCall)
{
    const struct {
        const char* story;
        std::int64_t now, last_start, interval;
        bool timed;
        std::int64_t wake_at;
    } cases[] = {
        {"no steady rate seen", kBoot + 3 * kMs, kBoot, 0, false, 0},
        {"a steady host's frame", kBoot + 3 * kMs, kBoot, kFrame, true, kBoot + kFrame - kLead},
        {"back to back, next call due within the lead", kBoot + 2 * kMs, kBoot, 2 * kMs, false, 0},
        {"one ns before the wake-up", kBoot + kFrame - kLead - 1, kBoot, kFrame, true,
         kBoot + kFrame - kLead},
        {"at the wake-up", kBoot + kFrame - kLead, kBoot, kFrame, false, 0},
        {"the next call is late", kBoot + kFrame + kMs, kBoot, kFrame, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.story);
        const Park p = park_at(c.now, c.last_start, c.interval);
        EXPECT_EQ(c.timed, p.timed);
        if (c.timed) {
            EXPECT_EQ(c.wake_at, p.wake_at);
        }
    }
}

// A steady host at 60 frames a second, from its first call: the second
// call learns the interval, and the workers parking after it wake a lead
// before the third; a pause forgets the rhythm.
TEST(WaitPolicy, SteadyHostFromItsFirstCall)
{
    std::int64_t last_start = 0, last_end = 0, interval = 0;
    const struct {
        const char* story;
        std::int64_t start;
        bool timed_park;
    } calls[] = {
        {"first call", kBoot, false},
        {"second frame", kBoot + kFrame, true},
        {"third frame", kBoot + 2 * kFrame, true},
        {"after a pause of a second", kBoot + 2 * kFrame + 1'000 * kMs, false},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.story);
        const CallRhythm r = rhythm_at_start(c.start, last_start, last_end, interval);
        EXPECT_FALSE(r.spin_through_call);
        interval = r.interval;
        last_start = c.start;
        last_end = c.start + 2 * kMs;
        const std::int64_t parks = last_end + spin_after_part(last_end, last_start, interval);
        const Park p = park_at(parks, last_start, interval);
        EXPECT_EQ(c.timed_park, p.timed);
        if (c.timed_park) {
            EXPECT_EQ(c.start + kFrame - kLead, p.wake_at);
        }
    }
}

// A steady host at 60 frames a second whose calls start late by its own
// timer's wake-up, which varies by 90 us from frame to frame, replayed for
// one worker: from the third frame on, each call finds it either awake in
// its ready spin or still parked on its timer (a call earlier than the
// guess: the worker then starts late and claims fewer parts, holding
// nothing up), never asleep for good; what it spins for a frame (after its
// parts, and from its timed wake-up to the call) is at most the lead,
// those 90 us and 10 us more: 0.9% of the frame, so that it sleeps the
// rest.  Guessing the next start from the last interval alone, or spinning
// kSpin after each part, would spin 285 us and more for one of these
// frames.
TEST(WaitPolicy, SteadyHostWithLateStartsSpinsLittleAndIsReady)
{
    const std::int64_t late[] = {150, 210, 120, 210, 120, 180, 120, 210,
                                 150, 120, 210, 150, 180, 120, 210, 120};
    const std::int64_t part = 2 * kMs;
    std::int64_t last_start = 0, last_end = 0, interval = 0;
    std::int64_t most_spun = 0;
    bool parked = false;
    Park park{false, 0};
    for (std::size_t k = 0; k < sizeof late / sizeof late[0]; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const std::int64_t start = kBoot + static_cast<std::int64_t>(k) * kFrame + late[k] * kUs;
        std::int64_t ready_spin = 0;
        if (parked) {
            // Parked on its timer, and if that has fired, still in its
            // ready spin.
            ASSERT_TRUE(park.timed);
            ready_spin = std::max<std::int64_t>(0, start - park.wake_at);
            ASSERT_LE(ready_spin, kReadySpin);
        }
        const CallRhythm r = rhythm_at_start(start, last_start, last_end, interval);
        interval = r.interval;
        last_start = start;
        last_end = start + part;
        const std::int64_t after = spin_after_part(last_end, last_start, interval);
        park = park_at(last_end + after, last_start, interval);
        if (parked)
            most_spun = std::max(most_spun, ready_spin + after);
        parked = k >= 1;
    }
    EXPECT_LE(most_spun, kLead + 100 * kUs) << most_spun;
}

}  // namespace
}  // namespace wait_policy
}  // namespace quenvaro
