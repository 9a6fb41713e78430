// Each lanes kernel row's operations (src/fill/intrinsics_lanes_*.h) applied
// to kProbeLanes inputs, vector after vector, for lane_ops_test.cpp to hold
// against the scalar expressions they stand for.  lane_probe.cpp is
// compiled once per lanes row, as that row (cmake/KernelRows.cmake), and
// registers itself under the row's name.
#ifndef QUENVARO_TESTS_FILL_LANE_PROBE_H
#define QUENVARO_TESTS_FILL_LANE_PROBE_H

#include <cstdint>
#include <vector>

namespace quenvaro {

constexpr int kProbeLanes = 16;  // whole vectors for every row, and CopyWords

struct LaneInputs {
    double a[kProbeLanes], b[kProbeLanes];
    double c[kProbeLanes];  // a, or b where the test wants the bits to differ
    std::uint32_t u[kProbeLanes], v[kProbeLanes];
};

// What each operation gave.  The masks and the answers for a whole vector
// are bits, lane i bit i (an answer for a vector in each of its lanes).
struct LaneResults {
    int lanes;  // the row's kLanes
    double add[kProbeLanes], sub[kProbeLanes], mul[kProbeLanes], div[kProbeLanes];
    double sqrt[kProbeLanes], min[kProbeLanes], max[kProbeLanes], floor[kProbeLanes];
    double magnitude[kProbeLanes], splat_b0[kProbeLanes], zero[kProbeLanes];
    double pick[kProbeLanes];  // less(a, b) ? a : b
    double only[kProbeLanes];  // b < 1 ? a : +0
    double lowest[kProbeLanes], highest[kProbeLanes];
    // p = a < b, q = b < 1 (through less, and as the masks' operands).
    std::uint32_t less, at_least, unordered, both, either, differ, not_first_and, none_of;
    std::uint32_t any, all, same_bits;  // any(p), all(p), same_bits(a, c)
    std::int32_t truncate[kProbeLanes];
    std::uint32_t words_and[kProbeLanes], words_or[kProbeLanes], words_not_first_and[kProbeLanes];
    std::uint32_t shift_left[kProbeLanes];  // by 8
    std::uint32_t at_least_zero[kProbeLanes], at_most[kProbeLanes], splat_words[kProbeLanes];
    std::uint32_t no_common_bits;  // of u and v
    // CopyWords: recolour(u, v, v[0] in every word) and the words u read
    // backwards from the end of each copy vector.
    std::uint32_t recolour[kProbeLanes], reversed[kProbeLanes];
    int copy_words;
};

struct LaneProbe {
    const char* row;
    void (*run)(const LaneInputs& in, LaneResults& out);
};

// The rows' probes linked into this program.
std::vector<LaneProbe>& lane_probes();

}  // namespace quenvaro

#endif
