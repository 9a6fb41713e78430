// The kernel table itself: each row's kernels and copies its own, the
// dispatch's choice of the first row that runs here, and QUENVARO_KERNEL's.
// Bit-exact builds cannot be told apart by what they paint, so a row wired
// to another build's kernel, or a dispatch that takes another row, shows
// only here.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill/kernel_builds.h"
#include "render/gradient_params.h"
#include "render/pack_pixel.h"

namespace quenvaro {
namespace {

// Each row's instance for every set of switches is there and no other
// instance's, in this row or another.
TEST(KernelTable, EveryInstanceIsItsBuildsOwn)
{
    const KernelTable table = kernel_builds();
    ASSERT_GE(table.count, 1u);
    // Every set of switches, from the lists of shapes and orders.
    std::vector<WalkSwitches> switches;
#define QUENVARO_TEST_SHAPE(name, NAME) Shape::name,
    const Shape shapes[] = {QUENVARO_SHAPES(QUENVARO_TEST_SHAPE)};
#undef QUENVARO_TEST_SHAPE
#define QUENVARO_TEST_ORDER(name, NAME, red, green, blue, alpha) PixelOrder::name,
    const PixelOrder orders[] = {QUENVARO_PIXEL_ORDERS(QUENVARO_TEST_ORDER)};
#undef QUENVARO_TEST_ORDER
    for (const Shape shape : shapes)
        for (const PixelOrder order : orders)
            for (int k = 0; k < 4; ++k)
                switches.push_back(WalkSwitches{shape, (k & 1) != 0, (k & 2) != 0, order});
    std::vector<StripWalk> seen;
    for (std::size_t i = 0; i < table.count; ++i)
        for (std::size_t k = 0; k < switches.size(); ++k) {
            const StripWalk w = table.rows[i].pick(switches[k]);
            ASSERT_NE(nullptr, w);
            for (StripWalk other : seen)
                ASSERT_NE(other, w) << table.rows[i].name << ", switches " << k;
            seen.push_back(w);
        }
}

// The same for the copies of the paths that paint once: each row's three
// are there and no other row's.
TEST(KernelTable, EveryCopyIsItsBuildsOwn)
{
    const KernelTable table = kernel_builds();
    for (std::size_t i = 0; i < table.count; ++i) {
        const KernelBuild& build = table.rows[i];
        SCOPED_TRACE(build.name);
        ASSERT_NE(nullptr, build.copies);
        ASSERT_NE(nullptr, build.copies->forward);
        ASSERT_NE(nullptr, build.copies->reversed);
        ASSERT_NE(nullptr, build.copies->constant);
        for (std::size_t j = 0; j < i; ++j) {
            const WordCopies& other = *table.rows[j].copies;
            EXPECT_NE(other.forward, build.copies->forward) << "forward, as " << table.rows[j].name;
            EXPECT_NE(other.reversed, build.copies->reversed) << "reversed, as " << table.rows[j].name;
            EXPECT_NE(other.constant, build.copies->constant) << "constant, as " << table.rows[j].name;
        }
    }
}

TEST(KernelTable, DispatchTakesTheFirstRowThatRunsHere)
{
    const KernelTable table = kernel_builds();
    ASSERT_TRUE(table.rows[table.count - 1].runs_here()) << "the last row must run everywhere";
    const KernelBuild* first = nullptr;
    for (std::size_t i = 0; i < table.count && first == nullptr; ++i)
        if (table.rows[i].runs_here())
            first = &table.rows[i];
    EXPECT_EQ(first, &chosen_kernel_build()) << "chosen: " << chosen_kernel_build().name;
}

// QUENVARO_KERNEL's values: unset or empty, the first row that runs here;
// a row's name, that row; anything else refused with the rows that run.
TEST(KernelTable, OverrideTakesTheRowNamedOrRefusesWithTheList)
{
    const KernelTable table = kernel_builds();
    std::string running;
    const KernelBuild* cannot_run = nullptr;
    for (std::size_t i = 0; i < table.count; ++i) {
        const KernelBuild& row = table.rows[i];
        if (!row.runs_here()) {
            cannot_run = &row;
            continue;
        }
        running += (running.empty() ? ": " : ", ") + std::string(row.name);
        const KernelChoice c = choose_kernel_build(row.name);
        EXPECT_EQ(&row, c.build) << row.name;
        EXPECT_STREQ("", c.refusal);
    }
    EXPECT_EQ(&chosen_kernel_build(), choose_kernel_build(nullptr).build);
    EXPECT_EQ(&chosen_kernel_build(), choose_kernel_build("").build);

    struct Refused {
        const char* value;
        std::string message;
    };
    std::vector<Refused> refused = {
        {"nonsense", "QUENVARO_KERNEL=nonsense names no kernel build"},
        {"BASELINE", "QUENVARO_KERNEL=BASELINE names no kernel build"},  // names are exact
        {"baseline ", "QUENVARO_KERNEL=baseline  names no kernel build"},
        {"avx2-auto", "QUENVARO_KERNEL=avx2-auto names no kernel build"},  // the benchmark's alone
        // A long value is cut, so that the list of rows still fits.
        {"avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2",
         "QUENVARO_KERNEL=avx2avx2avx2avx2avx2avx2avx2avx2avx2avx2 names no kernel build"},
    };
    if (cannot_run != nullptr)
        refused.push_back({cannot_run->name, std::string("QUENVARO_KERNEL=") + cannot_run->name
                                                 + " names a build this CPU cannot run"});
    for (const Refused& r : refused) {
        const KernelChoice c = choose_kernel_build(r.value);
        EXPECT_EQ(nullptr, c.build) << r.value;
        EXPECT_EQ(r.message + "; the builds that run here are" + running, c.refusal);
    }
}

}  // namespace
}  // namespace quenvaro
