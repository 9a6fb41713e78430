// Every build of the fast walk, on every path, against the plain walk, word
// for word; and the plain walk cut into runs against itself on one thread.
//
// Each case is a whole call (the arguments as a script passes them) painted
// on buffers of several sizes: sizes that are not multiples of the strip
// width, of a vector width or of the thread counts ctest runs this under
// (OMP_NUM_THREADS 1, 2, 3 and the default), odd and even ones (the mirror's
// middle column and row), and fractional ones; with rows as far apart as
// the columns and further.  The fast walks are cut into 1, 2, 3 and as many
// runs as the items allow, however small the buffer; the reference is the
// plain walk on one thread.  The buffer holds words whose four bytes all
// differ, and guard words past its end that no walk may touch.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "fill/fill.h"
#include "fill/kernel_builds.h"
#include "pool/worker_pool.h"
#include "path_cases.h"
#include "test_buffer.h"

namespace quenvaro {
namespace {

// Words between one row's end and the next row's start.
const std::int64_t kRowGaps[] = {0, 3};

// Each path forced off and left to the call, each kernel switch forced
// both ways and left to the call.
struct Variant {
    const char* name;
    bool reuse;
    Choice band_rows;
    Choice row_copies;
    Choice colour_table = Choice::automatic;
};

const Variant kVariants[] = {
    {"automatic", true, Choice::automatic, Choice::automatic},
    {"reuse, band rows on, row copies on", true, Choice::on, Choice::on},
    {"reuse, band rows off, row copies off", true, Choice::off, Choice::off},
    {"no reuse, band rows on, row copies off", false, Choice::on, Choice::off},
    {"no reuse, band rows off, row copies on", false, Choice::off, Choice::on},
    {"reuse, colour table on", true, Choice::automatic, Choice::automatic, Choice::on},
    {"no reuse, colour table on, row copies on", false, Choice::off, Choice::on, Choice::on},
};

// Runs of the walk: one, two, three, and every run the strips allow, on
// workers awake or not.
const int kMaxThreads[] = {1, 2, 3, 0};

// What a path cuts into runs: strips of the buffer, the rows up to the
// middle one, or the rows.
std::int64_t run_items_of(FillPath path, const PixelBuffer& b)
{
    switch (path) {
    case FillPath::constant:
    case FillPath::repeated_rows: return b.rows;
    case FillPath::mirror: return b.rows / 2 + 1;
    default: return (b.columns + kStripWidth - 1) / kStripWidth;
    }
}

// Paints every case on every size with the plain walk on one thread and
// with each walk, variant and number of runs, and compares the buffers.
TEST(FastWalk, EqualsThePlainWalk)
{
    const int limit = pool_thread_limit();
    const std::vector<Walk> walks = walks_here();
    for (const Call& call : kCalls)
        for (const Size size : kSizes)
            for (const std::int64_t gap : kRowGaps) {
                std::vector<std::uint32_t> want = fresh_buffer(size, gap);
                const std::vector<std::uint32_t> before = want;
                const GradientParams p = params_of(call, size);
                fill_gradient_plain(p, buffer_of(want, p, gap), every_run(1));
                for (const Walk& walk : walks) {
                    if (walk.build == nullptr) {
                        if (gap != 0)
                            continue;  // the module's own buffer has no gaps
                        std::vector<std::uint32_t> got = before;
                        fill_gradient(p, call_buffer(got.data(), p));
                        ASSERT_EQ("", first_difference(want, got, size, gap))
                            << walk.name << ": " << call.name << ", " << size.width << "x"
                            << size.height;
                        continue;
                    }
                    for (const Variant& variant : kVariants)
                        for (const int max_threads : kMaxThreads) {
                            std::vector<std::uint32_t> got = before;
                            const PixelBuffer b = buffer_of(got, p, gap);
                            FillOptions options = every_run(max_threads);
                            options.reuse = variant.reuse;
                            options.band_rows = variant.band_rows;
                            options.row_copies = variant.row_copies;
                            options.colour_table = variant.colour_table;
                            const int threads = fill_gradient_with(p, b, *walk.build, options);
                            const std::int64_t items =
                                b.empty() ? 0 : run_items_of(plan_fill(p, b, options).path, b);
                            const std::int64_t cap = max_threads > 0 ? std::min(max_threads, limit) : limit;
                            ASSERT_EQ(std::min(items, cap), threads) << walk.name;
                            ASSERT_EQ("", first_difference(want, got, size, gap))
                                << walk.name << " (" << variant.name << ", " << max_threads
                                << " runs): " << call.name << ", " << size.width << "x"
                                << size.height << ", row gap " << gap;
                        }
                }
            }
}

// The plain walk cut into runs of columns paints what it paints alone.
TEST(PlainWalk, SameBitsOnEveryThreadCount)
{
    for (const Call& call : kCalls) {
        const Size size{61, 33};
        std::vector<std::uint32_t> want = fresh_buffer(size);
        std::vector<std::uint32_t> got = want;
        const GradientParams p = params_of(call, size);
        fill_gradient_plain(p, call_buffer(want.data(), p), every_run(1));
        fill_gradient_plain(p, call_buffer(got.data(), p), kEveryStripRun);
        ASSERT_EQ("", first_difference(want, got, size)) << call.name;
    }
}

}  // namespace
}  // namespace quenvaro
