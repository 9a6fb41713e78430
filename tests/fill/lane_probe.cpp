// The row's lane operations over a LaneInputs (lane_probe.h): compiled as
// each lanes row, with the row's lanes header, flags and namespace.
#ifndef QUENVARO_INTRINSICS_LANES
#error "a lanes row names its lanes header"
#endif
#include QUENVARO_INTRINSICS_LANES

#include <cstdint>

#include "lane_probe.h"

#define QUENVARO_PROBE_NAME_OF(row) #row
// The second macro is needed because # does not expand its operand: passing through here replaces
// QUENVARO_KERNEL_ROW with the row's own name before it becomes a string.
#define QUENVARO_PROBE_NAME(row) QUENVARO_PROBE_NAME_OF(row)

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {
namespace {

// Both loops in run step by whole vectors up to kProbeLanes, so a width that did not divide it
// would leave lanes unfilled or run past the arrays.
static_assert(kProbeLanes % kLanes == 0 && kProbeLanes % CopyWords::kWords == 0,
              "the probe's inputs are whole vectors");

QUENVARO_LANE void store(double* to, V v)
{
    // Through the lane bits' order: lane i of v to to[i].
    alignas(64) double lanes[kLanes];
    __builtin_memcpy(lanes, &v, sizeof lanes);
    for (int j = 0; j < kLanes; ++j)
        to[j] = lanes[j];
}

// Spreads one answer for a whole vector over that vector's lane bits, the form the test builds its
// expected masks in. With kLanes 4, a true answer for vector 2 gives 0xF << 8, or 0xF00.
QUENVARO_LANE std::uint32_t every_lane(bool answer, int vector)
{
    return answer ? ((1u << kLanes) - 1u) << (kLanes * vector) : 0u;
}

// Runs the row's own instructions, so the caller must first see that the row's runs_here() holds.
QUENVARO_KERNEL_TARGET void run(const LaneInputs& in, LaneResults& r)
{
    // The masks below are gathered with |=, so they must start at zero; the test passes in an
    // uninitialised LaneResults.
    r = LaneResults{};
    r.lanes = kLanes;
    r.copy_words = CopyWords::kWords;
    for (int i = 0; i < kProbeLanes / kLanes; ++i) {
        const int o = kLanes * i;
        const V a = load(in.a + o), b = load(in.b + o), c = load(in.c + o);
        store(r.add + o, add(a, b));
        store(r.sub + o, sub(a, b));
        store(r.mul + o, mul(a, b));
        store(r.div + o, div(a, b));
        store(r.sqrt + o, sqrt(a));
        store(r.min + o, min(a, b));
        store(r.max + o, max(a, b));
        store(r.floor + o, floor(a));
        store(r.magnitude + o, magnitude(a));
        store(r.splat_b0 + o, splat(in.b[0]));
        store(r.zero + o, zero());
        const M p = less(a, b);
        // q tests b alone, so p and q can differ either way: a = 0.5, b = 2.5 gives p without q,
        // and a = 1, b = 0.5 gives q without p.
        const M q = less(b, splat(1.0));
        store(r.pick + o, pick(p, a, b));
        store(r.only + o, only(q, a));
        store(r.lowest + o, lowest(a));
        store(r.highest + o, highest(a));
        const unsigned shift = static_cast<unsigned>(o);
        // Moves the vector's bits to its place among the sixteen: with kLanes 4, lane 1 of vector
        // 2 becomes bit 9.
        r.less |= lane_bits(p) << shift;
        r.at_least |= lane_bits(at_least(a, b)) << shift;
        r.unordered |= lane_bits(unordered(a, b)) << shift;
        r.both |= lane_bits(both(p, q)) << shift;
        r.either |= lane_bits(either(p, q)) << shift;
        r.differ |= lane_bits(differ(p, q)) << shift;
        r.not_first_and |= lane_bits(not_first_and(p, q)) << shift;
        r.none_of |= lane_bits(none_of(p)) << shift;
        r.any |= every_lane(any(p), i);
        r.all |= every_lane(all(p), i);
        r.same_bits |= every_lane(same_bits(a, c), i);
        store_words(reinterpret_cast<std::uint32_t*>(r.truncate + o), truncate(a));
        const W u = load_words(in.u + o), v = load_words(in.v + o);
        store_words(r.words_and + o, words_and(u, v));
        store_words(r.words_or + o, words_or(u, v));
        store_words(r.words_not_first_and + o, words_not_first_and(u, v));
        store_words(r.shift_left + o, shift_left<8>(u));
        store_words(r.at_least_zero + o, at_least_zero(u));
        store_words(r.at_most + o, at_most(u, v));
        store_words(r.splat_words + o, splat_words(in.v[0]));
        r.no_common_bits |= every_lane(no_common_bits(u, v), i);
    }
    using C = CopyWords;
    // CopyWords has a width of its own, which need not be kLanes, hence a second loop.
    const C::T alpha = C::splat(in.v[0]);
    for (int o = 0; o < kProbeLanes; o += C::kWords) {
        C::store(r.recolour + o, C::recolour(C::load(in.u + o), C::load(in.v + o), alpha));
        // load_reversed takes the address of the last word it reads: with kWords 8 and o = 8 that
        // is u[15], which lands in reversed[8].
        C::store(r.reversed + o, C::load_reversed(in.u + o + C::kWords - 1));
    }
}

// Constructed before the tests run. The list is a static local of lane_probes(), so it exists by
// the first push_back whatever order the rows' objects are initialised in; the test finds rows by
// name, not position.
struct Registration {
    Registration() { lane_probes().push_back(LaneProbe{QUENVARO_PROBE_NAME(QUENVARO_KERNEL_ROW), run}); }
} const registration;

}  // namespace
}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro
