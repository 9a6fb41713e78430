// The colour table: every certain cell holds hue_to_rgb's colour of every
// double in it (sampled densely, and double by double around the band
// limits and next to the cells that are not certain), the calls it refuses,
// the kept tables' leases, and each build with the table forced on against
// the plain walk over wide frames, where a strip's rows cross many cells.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fill/colour_table.h"
#include "fill/fill.h"
#include "fill/kernel_builds.h"
#include "path_cases.h"
#include "render/hue.h"
#include "render/pack_pixel.h"

namespace quenvaro {
namespace {

struct TableCase {
    double softness, cyan_shift;
};

// Both ends of softness and of the cyan shifts admitted, and values between.
const TableCase kTableCases[] = {
    {0, 0}, {1, 0}, {0.6, 0.05}, {0.5, 0.125}, {0.3, -0.125}, {1, -0.07}, {0.01, 0.1},
};

double next_up(double v)
{
    return std::nextafter(v, std::numeric_limits<double>::infinity());
}

double next_down(double v)
{
    return std::nextafter(v, -std::numeric_limits<double>::infinity());
}

std::vector<std::uint32_t> table_of(const TableCase& c, PixelOrder order = PixelOrder::bgra)
{
    std::vector<std::uint32_t> t(kColourTableEntries);
    build_colour_table(c.softness, c.cyan_shift, order, t.data());
    return t;
}

// The table's entry for e against hue_to_rgb, where the cell is certain.
::testing::AssertionResult agrees(const std::vector<std::uint32_t>& table, const TableCase& c,
                                  double e)
{
    const std::int32_t cell = static_cast<std::int32_t>(e * kColourCells);
    const std::uint32_t entry = table[static_cast<std::size_t>(cell)];
    const std::uint32_t want = colour_bits(PixelOrder::bgra, hue_to_rgb(e, c.softness, c.cyan_shift));
    if (entry == kUncertainCell || entry == want)
        return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "e %.17g (cell %d): table %06x, hue_to_rgb %06x", e, cell,
                  entry, want);
    return ::testing::AssertionFailure() << text;
}

TEST(ColourTable, CertainCellsHoldHueToRgbOfEveryDoubleInThem)
{
    std::mt19937_64 random(20);
    for (const TableCase& c : kTableCases) {
        SCOPED_TRACE("softness " + std::to_string(c.softness) + ", cyan shift "
                     + std::to_string(c.cyan_shift));
        const std::vector<std::uint32_t> table = table_of(c);
        std::int32_t uncertain = 0;
        for (std::int32_t i = 0; i < kColourCells; ++i) {
            const double first = static_cast<double>(i) / kColourCells;
            const double last = next_down(static_cast<double>(i + 1) / kColourCells);
            const bool certain = table[static_cast<std::size_t>(i)] != kUncertainCell;
            uncertain += certain ? 0 : 1;
            if (!certain)
                continue;
            // Next to a cell that is not certain a byte steps close by:
            // there, 64 doubles from each end.
            const bool edge = (i > 0 && table[static_cast<std::size_t>(i - 1)] == kUncertainCell)
                              || table[static_cast<std::size_t>(i + 1)] == kUncertainCell;
            const int steps = edge ? 64 : 2;
            double up = first, down = last;
            for (int s = 0; s < steps; ++s, up = next_up(up), down = next_down(down)) {
                ASSERT_TRUE(agrees(table, c, up));
                ASSERT_TRUE(agrees(table, c, down));
            }
            for (int s = 0; s < 4; ++s) {
                const double e = first + (last - first) * std::uniform_real_distribution<double>(0, 1)(random);
                ASSERT_TRUE(agrees(table, c, e));
            }
        }
        // A table worth looking up: a cell is uncertain only where a byte
        // steps (6 * 255 of them a cycle) or a band begins.
        EXPECT_LT(uncertain, 6 * 256 + 8);
        EXPECT_EQ(kUncertainCell, table[kColourCells]);  // e = 1 and NaN
    }
}

TEST(ColourTable, CellsAroundTheBandLimitsDoubleByDouble)
{
    for (const TableCase& c : kTableCases) {
        const std::vector<std::uint32_t> table = table_of(c);
        for (const double limit : {kSixth, kThird, 0.5 - c.cyan_shift, kTwoThirds, kFiveSixths}) {
            double up = limit, down = limit;
            for (int s = 0; s < 4096; ++s, up = next_up(up), down = next_down(down)) {
                ASSERT_TRUE(agrees(table, c, up)) << "limit " << limit;
                ASSERT_TRUE(agrees(table, c, down)) << "limit " << limit;
            }
        }
        ASSERT_TRUE(agrees(table, c, 0.0));
        ASSERT_TRUE(agrees(table, c, next_down(1.0)));
    }
}

TEST(ColourTable, EachOrderHoldsTheSameColours)
{
    const TableCase c{0.6, 0.05};
    const std::vector<std::uint32_t> bgra = table_of(c);
    for (const PixelOrder order : {PixelOrder::rgba, PixelOrder::argb, PixelOrder::abgr}) {
        const std::vector<std::uint32_t> other = table_of(c, order);
        for (std::int32_t i = 0; i < kColourTableEntries; i += 7) {
            const double e = static_cast<double>(i) / kColourCells;
            const std::uint32_t want =
                bgra[static_cast<std::size_t>(i)] == kUncertainCell
                    ? kUncertainCell
                    : colour_bits(order, hue_to_rgb(e, c.softness, c.cyan_shift));
            ASSERT_EQ(want, other[static_cast<std::size_t>(i)]) << "cell " << i;
        }
    }
}

TEST(ColourTable, AdmitsSoftnessInZeroToOneAndSmallCyanShiftsAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double softness, cyan_shift;
        bool admitted;
    } cases[] = {
        {0, 0, true},        {1, 0, true},          {0.5, 0.125, true},   {0.5, -0.125, true},
        {-0.01, 0, false},   {1.01, 0, false},      {nan, 0, false},      {0.5, 0.126, false},
        {0.5, -0.126, false}, {0.5, nan, false},    {0.5, inf, false},    {-0.0, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.admitted, colour_table_applies(c.softness, c.cyan_shift))
            << c.softness << ", " << c.cyan_shift;
    const ColourTableLease refused(TableWant::now, 1.5, 0, PixelOrder::bgra);
    EXPECT_EQ(nullptr, refused.entries());
    const ColourTableLease unwanted(TableWant::none, 0.5, 0, PixelOrder::bgra);
    EXPECT_EQ(nullptr, unwanted.entries());
}

// Two tables are kept: the same numbers share one, a third set of numbers
// gets none while both are held, and one once either is let go.
TEST(ColourTable, LeasesShareAKeptTableAndNeverRebuildOneInUse)
{
    const std::vector<std::uint32_t> want = table_of({0.25, 0.0625});
    {
        const ColourTableLease a(TableWant::now, 0.25, 0.0625, PixelOrder::bgra);
        const ColourTableLease b(TableWant::now, 0.25, 0.0625, PixelOrder::bgra);
        ASSERT_NE(nullptr, a.entries());
        EXPECT_EQ(a.entries(), b.entries());
        EXPECT_EQ(0, std::memcmp(want.data(), a.entries(), sizeof(std::uint32_t) * want.size()));
        const ColourTableLease other_order(TableWant::now, 0.25, 0.0625, PixelOrder::rgba);
        ASSERT_NE(nullptr, other_order.entries());
        EXPECT_NE(a.entries(), other_order.entries());
        const ColourTableLease third(TableWant::now, 0.75, 0, PixelOrder::bgra);
        EXPECT_EQ(nullptr, third.entries());
    }
    const ColourTableLease again(TableWant::now, 0.75, 0, PixelOrder::bgra);
    EXPECT_NE(nullptr, again.entries());
}

// A table wanted when asked again: none for numbers asked for once, one
// at the second ask (other numbers may come between), then kept; and no
// slot whose table is in use lately is taken, so that more sets of numbers
// than slots never rebuild a table at every call.
TEST(ColourTable, BuiltWhenAskedAgainWithoutTakingATableInUse)
{
    const auto built = [](double softness) {
        return ColourTableLease(TableWant::when_asked_again, softness, 0.01, PixelOrder::bgra)
                   .entries()
               != nullptr;
    };
    // The tables that the tests before kept in this process go unused
    // first: numbers asked for once each build nothing.
    for (int call = 0; call < 1000; ++call)
        ASSERT_FALSE(built(0.5 + call * 1e-6));
    EXPECT_FALSE(built(0.3));
    EXPECT_FALSE(built(0.31));
    EXPECT_TRUE(built(0.3));
    EXPECT_TRUE(built(0.3));  // kept
    EXPECT_TRUE(built(0.31));
    // Both slots hold tables in use: a third set takes neither, while the
    // two are used in turn...
    for (int call = 0; call < 200; ++call) {
        EXPECT_TRUE(built(call % 2 == 0 ? 0.3 : 0.31));
        EXPECT_FALSE(built(0.32));
    }
    // ...and one when they are no longer used.
    bool third = false;
    for (int call = 0; call < 200 && !third; ++call)
        third = built(0.32);
    EXPECT_TRUE(third);
}

// Wide frames, so that a strip's rows cross many cells and lanes land next
// to their edges; every linear call of the path cases, forced on, on every
// build, against the plain walk on one thread.
TEST(ColourTable, FillWithTheTableForcedOnEqualsThePlainWalk)
{
    const Size sizes[] = {{1203, 17}, {1000.5, 9.25}};
    const KernelTable builds = kernel_builds();
    for (const Call& call : kCalls) {
        if (call.shape != 0)
            continue;
        for (const Size size : sizes) {
            const GradientParams p = params_of(call, size);
            const std::size_t words =
                static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) + 16;
            std::vector<std::uint32_t> fresh(words);
            for (std::size_t i = 0; i < words; ++i)
                fresh[i] = static_cast<std::uint32_t>(0x5A3C1E07u + i * 0x9E3779B9u);
            std::vector<std::uint32_t> want = fresh;
            fill_gradient_plain(p, call_buffer(want.data(), p), every_run(1));
            for (std::size_t r = 0; r < builds.count; ++r) {
                if (!builds.rows[r].runs_here())
                    continue;
                for (const bool reuse : {true, false}) {
                    std::vector<std::uint32_t> got = fresh;
                    FillOptions options = every_run(0);
                    options.reuse = reuse;
                    options.colour_table = Choice::on;
                    fill_gradient_with(p, call_buffer(got.data(), p), builds.rows[r], options);
                    for (std::size_t i = 0; i < words; ++i)
                        ASSERT_EQ(want[i], got[i])
                            << builds.rows[r].name << ": " << call.name << ", " << size.width
                            << "x" << size.height << ", word " << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace quenvaro
