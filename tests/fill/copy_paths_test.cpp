// The paths that paint once and copy: which calls take them (so that the
// walk equivalence tests are known to walk each), and each build's copies,
// the words those paths write, against recolour.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill/fill.h"
#include "fill/kernel_builds.h"
#include "render/pack_pixel.h"
#include "path_cases.h"
#include "test_buffer.h"

namespace quenvaro {
namespace {

const Call& call_named(const std::string& name)
{
    for (const Call& c : kCalls)
        if (name == c.name)
            return c;
    ADD_FAILURE() << "no call " << name;
    return kCalls[0];
}

// The paths the calls of the path cases take, so that each is known to be
// walked.
TEST(FastWalk, PlansThePathThatRepeatsBits)
{
    struct PathCase {
        const char* call;
        Size size;
        bool reuse;
        FillPath path;
    };
    const PathCase cases[] = {
        {"radial, saturated", {61, 33}, true, FillPath::mirror},
        {"radial, rings, reversed", {40, 70}, true, FillPath::mirror},
        {"radial, saturated", {1, 1}, true, FillPath::mirror},
        {"radial, saturated", {7.6, 5}, true, FillPath::strips},  // fractional: no mirror
        {"radial, saturated", {40, 69.5}, true, FillPath::strips},
        {"radial, saturated", {61, 33}, false, FillPath::strips},
        {"radial, scale 0", {61, 33}, true, FillPath::constant},
        {"scale 0", {17, 9}, true, FillPath::constant},
        {"scale -0, reversed", {7.6, 5}, true, FillPath::constant},
        {"scale 0, NaN angle", {17, 9}, true, FillPath::strips},  // NaN positions
        {"straight ramps, one cycle", {250, 7}, true, FillPath::repeated_rows},
        {"angle -0, saturated", {40, 70}, true, FillPath::repeated_rows},
        {"straight ramps, one cycle", {250, 7}, false, FillPath::strips},
        {"smoothstep, tilted", {250, 7}, true, FillPath::strips},
        {"quarter and half turns", {250, 7}, true, FillPath::strips},
    };
    for (const PathCase& c : cases) {
        std::vector<std::uint32_t> words = fresh_buffer(c.size);
        const GradientParams p = params_of(call_named(c.call), c.size);
        FillOptions options;
        options.reuse = c.reuse;
        EXPECT_EQ(static_cast<int>(c.path), static_cast<int>(plan_fill(p, call_buffer(words.data(), p), options).path))
            << c.call << ", " << c.size.width << "x" << c.size.height;
    }
    // Band rows where a strip's row spans little of the cycle (no buffer is
    // needed for the choice).
    const Size hd{1920, 1080};
    EXPECT_TRUE(plan_fill(params_of(call_named("smoothstep, tilted"), hd), {}).band_rows);
    EXPECT_TRUE(plan_fill(params_of(call_named("radial, saturated"), hd), {}).band_rows);
    EXPECT_FALSE(plan_fill(params_of(call_named("large scale"), hd), {}).band_rows);
    EXPECT_FALSE(plan_fill(params_of(call_named("NaN angle"), hd), {}).band_rows);
    // Row copies where rows may repeat: saturated ends, a sine within
    // rounding of 0.
    EXPECT_TRUE(plan_fill(params_of(call_named("saturated ends"), hd), {}).row_copies);
    EXPECT_TRUE(plan_fill(params_of(call_named("radial, saturated"), hd), {}).row_copies);
    EXPECT_TRUE(plan_fill(params_of(call_named("half turn, reversal NaN"), hd), {}).row_copies);
    EXPECT_FALSE(plan_fill(params_of(call_named("smoothstep, tilted"), hd), {}).row_copies);
}

// Each build's copies against recolour, word by word, for every count up to
// a few vectors past the widest (the tails of every vector width), under
// each order's alpha bits, with guard words on both sides that no copy may
// touch.  The paths reach them only at the widths the path cases have.
TEST(WordCopies, EachBuildsEqualRecolour)
{
    constexpr std::int32_t kMost = 41;
    constexpr std::int32_t kGuard = 9;
    const std::uint32_t colour = 0x00C0FFEEu;
    for (std::size_t t = 0; t < kernel_builds().count; ++t) {
        const KernelBuild& build = kernel_builds().rows[t];
        if (!build.runs_here())
            continue;
        for (const OrderCase& order : kOrders)
            for (std::int32_t n = 0; n <= kMost; ++n) {
                SCOPED_TRACE(std::string(build.name) + ", " + order.name + ", " + std::to_string(n)
                             + " words");
                const std::uint32_t alpha = alpha_bits(order.order);
                // from: painted words; to: n words and the guards around them.
                std::vector<std::uint32_t> from(static_cast<std::size_t>(kMost));
                std::vector<std::uint32_t> fresh(static_cast<std::size_t>(kMost + 2 * kGuard));
                for (std::size_t i = 0; i < from.size(); ++i)
                    from[i] = 0x1F2E3D4Cu + static_cast<std::uint32_t>(i) * 0x01030507u;
                for (std::size_t i = 0; i < fresh.size(); ++i)
                    fresh[i] = fresh_word(i);
                const auto expect = [&](const std::vector<std::uint32_t>& got, auto painted_of,
                                        const char* copy) {
                    for (std::int32_t i = -kGuard; i < n + kGuard; ++i) {
                        const std::uint32_t before = fresh[static_cast<std::size_t>(kGuard + i)];
                        const std::uint32_t want =
                            i >= 0 && i < n ? recolour(before, painted_of(i), alpha) : before;
                        ASSERT_EQ(want, got[static_cast<std::size_t>(kGuard + i)])
                            << copy << ", word " << i;
                    }
                };
                std::vector<std::uint32_t> got = fresh;
                build.copies->forward(got.data() + kGuard, from.data(), n, alpha);
                expect(got, [&](std::int32_t i) { return from[static_cast<std::size_t>(i)]; },
                       "forward");
                got = fresh;
                const std::uint32_t* last = from.data() + (n > 0 ? n - 1 : 0);
                build.copies->reversed(got.data() + kGuard, last, n, alpha);
                expect(got, [&](std::int32_t i) { return last[-i]; }, "reversed");
                got = fresh;
                build.copies->constant(got.data() + kGuard, colour & ~alpha, n, alpha);
                expect(got, [&](std::int32_t) { return colour & ~alpha; }, "constant");
            }
    }
}

}  // namespace
}  // namespace quenvaro
