// Each lanes row's operations against the scalar expressions they stand for
// (the contract in src/fill/kernel_intrinsics.cpp), lane by lane, over
// every pair of a table of hard doubles and of words: signed zeros,
// subnormals, halves, the edges of the 32-bit range, huge values,
// infinities and NaNs.  The path tests see these operations only through
// the values a gradient reaches; here each is seen alone.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill/kernel_builds.h"
#include "lane_probe.h"

namespace quenvaro {

std::vector<LaneProbe>& lane_probes()
{
    static std::vector<LaneProbe> probes;
    return probes;
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const double kHard[] = {
    0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x1.fffffffffffffp-1023, 0x1p-1022, -0x1p-1022,
    0.5, -0.5, 1.0, -1.0, 1.5, -1.5, 2.5, -2.5, 0x1.fffffffffffffp-1, 1.0 / 3, 1.0 / 6,
    254.99999999999997, 255.0, 255.5, 4503599627370495.5, -4503599627370495.5, 0x1p52, 0x1p53,
    2147483647.0, 2147483647.75, 2147483648.0, -2147483648.0, -2147483648.75, -2147483649.0,
    1e300, -1e300, std::numeric_limits<double>::max(), kInf, -kInf, kNaN, -kNaN,
};

const std::uint32_t kWords[] = {
    0u, 1u, 8u, 255u, 256u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
    0xFF000000u, 0x00FFFFFFu, 0x000000FFu, 0x12345678u, 0xFEDCBA98u,
};

std::uint64_t bits(double d)
{
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// A double's bits as hexadecimal, for the messages.
std::string hex_bits(double d)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits(d)));
    return text;
}

double from_bits(std::uint64_t b)
{
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// An arithmetic result is right with the scalar one's bits, or when both are
// NaNs: which NaN an operation of two NaNs keeps may differ between its
// forms, and no result of the kernel depends on a NaN's bits.
::testing::AssertionResult same_value(const char* what, int lane, double got, double want)
{
    if (bits(got) == bits(want) || (std::isnan(got) && std::isnan(want)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " lane " << lane << ": " << got << " ("
                                         << hex_bits(got) << "), not " << want << " ("
                                         << hex_bits(want) << ")";
}

// The selects pass an operand through: its bits exactly, a NaN's too.
::testing::AssertionResult same_bits_of(const char* what, int lane, double got, double want)
{
    if (bits(got) == bits(want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " lane " << lane << ": " << hex_bits(got)
                                         << ", not " << hex_bits(want);
}

// The truncating conversion's contract.
std::int32_t truncated(double a)
{
    return a > -2147483649.0 && a < 2147483648.0 ? static_cast<std::int32_t>(a) : INT32_MIN;
}

std::uint32_t recoloured(std::uint32_t old, std::uint32_t painted, std::uint32_t alpha)
{
    return (old & alpha) | (painted & ~alpha);
}

// The inputs of one probe call from the pairs' list, starting at `first`.
LaneInputs inputs_at(const std::vector<std::pair<double, double>>& pairs, std::size_t first,
                     std::size_t word_first)
{
    LaneInputs in{};
    constexpr std::size_t n = sizeof kWords / sizeof kWords[0];
    for (int j = 0; j < kProbeLanes; ++j) {
        const auto& ab = pairs[(first + static_cast<std::size_t>(j)) % pairs.size()];
        in.a[j] = ab.first;
        in.b[j] = ab.second;
        // c differs from a in its lowest bit in lanes 5 and 11 alone: a
        // vector with either lane differs, the others have the same bits,
        // NaNs and signed zeros included.
        in.c[j] = (j == 5 || j == 11) ? from_bits(bits(ab.first) ^ 1u) : ab.first;
        const std::size_t w = word_first + static_cast<std::size_t>(j);
        in.u[j] = kWords[w % n];
        in.v[j] = kWords[(w / n) % n];
    }
    return in;
}

// Every row of this binary's table that runs the lanes kernel has a probe,
// and each probe's row is in the table.
TEST(LaneOps, EveryLanesRowIsProbed)
{
    const KernelTable table = kernel_builds();
    std::vector<std::string> probed;
    for (const LaneProbe& p : lane_probes())
        probed.push_back(p.row);
    for (std::size_t i = 0; i < table.count; ++i) {
        const KernelBuild& row = table.rows[i];
        if (row.hue_row != nullptr) {
            EXPECT_NE(probed.end(), std::find(probed.begin(), probed.end(), row.name)) << row.name;
        }
    }
    for (const std::string& name : probed) {
        bool found = false;
        for (std::size_t i = 0; i < table.count; ++i)
            found = found || name == table.rows[i].name;
        EXPECT_TRUE(found) << name;
    }
}

// Each operation over every pair of hard doubles (and every pair of words),
// on each lanes row that runs here.
TEST(LaneOps, EachEqualsItsScalarExpression)
{
    std::vector<std::pair<double, double>> pairs;
    for (const double a : kHard)
        for (const double b : kHard)
            pairs.emplace_back(a, b);
    const KernelTable table = kernel_builds();
    for (const LaneProbe& probe : lane_probes()) {
        const KernelBuild* row = nullptr;
        for (std::size_t i = 0; i < table.count; ++i)
            if (std::string(probe.row) == table.rows[i].name)
                row = &table.rows[i];
        ASSERT_NE(nullptr, row) << probe.row;
        if (!row->runs_here())
            continue;
        SCOPED_TRACE(probe.row);
        for (std::size_t first = 0; first < pairs.size(); first += kProbeLanes) {
            const LaneInputs in = inputs_at(pairs, first, first);
            LaneResults r;
            probe.run(in, r);
            ASSERT_TRUE(r.lanes >= 1 && kProbeLanes % r.lanes == 0) << r.lanes;
            SCOPED_TRACE("pairs from " + std::to_string(first));
            std::uint32_t less = 0, at_least = 0, unordered = 0, both = 0, either = 0, differ = 0,
                          not_first_and = 0, none_of = 0, any = 0, all = 0, same = 0, disjoint = 0;
            for (int v = 0; v < kProbeLanes / r.lanes; ++v) {
                bool some = false, every = true, equal = true, no_common = true;
                bool has_nan = false;
                double lo = kInf, hi = -kInf;
                for (int j = v * r.lanes; j < (v + 1) * r.lanes; ++j) {
                    const double a = in.a[j];
                    some = some || a < in.b[j];
                    every = every && a < in.b[j];
                    equal = equal && bits(a) == bits(in.c[j]);
                    no_common = no_common && (in.u[j] & in.v[j]) == 0;
                    has_nan = has_nan || std::isnan(a);
                    lo = std::fmin(lo, a);
                    hi = std::fmax(hi, a);
                }
                const std::uint32_t lanes = ((1u << r.lanes) - 1u) << (r.lanes * v);
                any |= some ? lanes : 0u;
                all |= every ? lanes : 0u;
                same |= equal ? lanes : 0u;
                disjoint |= no_common ? lanes : 0u;
                // lowest and highest are asked of rows without a NaN; then
                // the sign of a zero they give is not asked either.
                for (int j = v * r.lanes; j < (v + 1) * r.lanes && !has_nan; ++j) {
                    EXPECT_TRUE(r.lowest[j] == lo) << "lowest lane " << j << ": " << r.lowest[j];
                    EXPECT_TRUE(r.highest[j] == hi) << "highest lane " << j << ": " << r.highest[j];
                }
            }
            for (int j = 0; j < kProbeLanes; ++j) {
                const double a = in.a[j], b = in.b[j];
                const std::uint32_t bit = 1u << j;
                const bool p = a < b, q = b < 1.0;
                less |= p ? bit : 0u;
                at_least |= a >= b ? bit : 0u;
                unordered |= std::isnan(a) || std::isnan(b) ? bit : 0u;
                both |= p && q ? bit : 0u;
                either |= p || q ? bit : 0u;
                differ |= p != q ? bit : 0u;
                not_first_and |= !p && q ? bit : 0u;
                none_of |= !p ? bit : 0u;
                EXPECT_TRUE(same_value("add", j, r.add[j], a + b));
                EXPECT_TRUE(same_value("sub", j, r.sub[j], a - b));
                EXPECT_TRUE(same_value("mul", j, r.mul[j], a * b));
                EXPECT_TRUE(same_value("div", j, r.div[j], a / b));
                EXPECT_TRUE(same_value("sqrt", j, r.sqrt[j], std::sqrt(a)));
                EXPECT_TRUE(same_value("floor", j, r.floor[j], std::floor(a)));
                EXPECT_TRUE(same_bits_of("min", j, r.min[j], a < b ? a : b));
                EXPECT_TRUE(same_bits_of("max", j, r.max[j], a > b ? a : b));
                EXPECT_TRUE(same_bits_of("magnitude", j, r.magnitude[j],
                                         from_bits(bits(a) & 0x7FFFFFFFFFFFFFFFu)));
                EXPECT_TRUE(same_bits_of("splat", j, r.splat_b0[j], in.b[0]));
                EXPECT_TRUE(same_bits_of("zero", j, r.zero[j], 0.0));
                EXPECT_TRUE(same_bits_of("pick", j, r.pick[j], p ? a : b));
                EXPECT_TRUE(same_bits_of("only", j, r.only[j], q ? a : 0.0));
                EXPECT_EQ(truncated(a), r.truncate[j]) << "truncate lane " << j << ": " << a;
                const std::uint32_t u = in.u[j], w = in.v[j];
                EXPECT_EQ(u & w, r.words_and[j]) << j;
                EXPECT_EQ(u | w, r.words_or[j]) << j;
                EXPECT_EQ(~u & w, r.words_not_first_and[j]) << j;
                EXPECT_EQ(u << 8, r.shift_left[j]) << j;
                EXPECT_EQ(static_cast<std::int32_t>(u) < 0 ? 0u : u, r.at_least_zero[j]) << j;
                EXPECT_EQ(u < w ? u : w, r.at_most[j]) << j;
                EXPECT_EQ(in.v[0], r.splat_words[j]) << j;
                EXPECT_EQ(recoloured(u, w, in.v[0]), r.recolour[j]) << j;
                const int start = j / r.copy_words * r.copy_words;
                EXPECT_EQ(in.u[start + r.copy_words - 1 - (j - start)], r.reversed[j]) << j;
            }
            EXPECT_EQ(less, r.less);
            EXPECT_EQ(at_least, r.at_least);
            EXPECT_EQ(unordered, r.unordered);
            EXPECT_EQ(both, r.both);
            EXPECT_EQ(either, r.either);
            EXPECT_EQ(differ, r.differ);
            EXPECT_EQ(not_first_and, r.not_first_and);
            EXPECT_EQ(none_of, r.none_of);
            EXPECT_EQ(any, r.any);
            EXPECT_EQ(all, r.all);
            EXPECT_EQ(same, r.same_bits);
            EXPECT_EQ(disjoint, r.no_common_bits);
            if (HasFailure())
                return;  // the first set of pairs that fails is enough to read
        }
    }
}

}  // namespace
}  // namespace quenvaro
