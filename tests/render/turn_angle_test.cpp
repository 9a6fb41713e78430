// The angle in turns against MPFR's atan2 / (2 pi) at 200 bits, the error
// taken modulo one turn, and its values at the edges bit for bit.

#include "render/turn_angle.h"
#include "double_bits.h"
#include "mpfr_parts.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quenvaro {
namespace {

// What turn_of promises for every finite input, and the bound its comment
// works out, which the sweep of the reduced range holds it to.
constexpr double kPromised = 0x1p-40;
constexpr double kWorkedOut = 0x1p-45;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kTiniest = std::numeric_limits<double>::denorm_min();

std::string hex(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", d);
    return buf;
}

std::string point(double y, double x)
{
    return "(y, x) = (" + hex(y) + ", " + hex(x) + ")";
}

double next_up(double d) { return std::nextafter(d, kInf); }
double next_down(double d) { return std::nextafter(d, -kInf); }

// The distance from a result to the exact angle of (x, y), in turns,
// modulo one turn: MPFR's atan2 / (2 pi) at 200 bits.  For (x, y) other
// than the centre and other than both infinite, where turn_of's definition
// is its own.
class Oracle {
public:
    Oracle()
    {
        mpfr_inits2(200, y_, x_, angle_, two_pi_, static_cast<mpfr_ptr>(nullptr));
        mpfr_const_pi(two_pi_, MPFR_RNDN);
        mpfr_mul_2ui(two_pi_, two_pi_, 1, MPFR_RNDN);
    }
    ~Oracle()
    {
        mpfr_clears(y_, x_, angle_, two_pi_, static_cast<mpfr_ptr>(nullptr));
        mpfr_free_cache();  // this thread's cached pi, which LeakSanitizer would report
    }
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;

    // Infinity for a result that is not a number.
    double error(double got, double y, double x)
    {
        if (std::isnan(got)) {
            return kInf;
        }
        mpfr_set_d(y_, y, MPFR_RNDN);  // exact
        mpfr_set_d(x_, x, MPFR_RNDN);
        mpfr_atan2(angle_, y_, x_, MPFR_RNDN);
        mpfr_div(angle_, angle_, two_pi_, MPFR_RNDN);
        mpfr_d_sub(angle_, got, angle_, MPFR_RNDN);
        mpfr_set(y_, angle_, MPFR_RNDN);
        mpfr_rint(y_, y_, MPFR_RNDN);  // the nearest whole turn
        mpfr_sub(angle_, angle_, y_, MPFR_RNDN);
        return std::fabs(mpfr_get_d(angle_, MPFR_RNDN));
    }

private:
    mpfr_t y_, x_, angle_, two_pi_;
};

struct Point {
    double y;
    double x;
};

// The largest error over some points and where it is, and the first point
// whose result lies outside [0, 1).
struct Worst {
    double error = 0;
    Point at{0, 0};
    bool out_of_range = false;
    Point outside{0, 0};
};

void look_at(Worst& w, Oracle& oracle, Point pt)
{
    const double got = turn_of(pt.y, pt.x);
    if (!(got >= 0.0 && got < 1.0) && !w.out_of_range) {
        w.out_of_range = true;
        w.outside = pt;
    }
    const double e = oracle.error(got, pt.y, pt.x);
    if (!(e <= w.error)) {
        w.error = e;
        w.at = pt;
    }
}


// The worst over all points, in a few threads.
Worst worst_of(const std::vector<Point>& pts)
{
    const std::size_t parts = mpfr_parts();
    std::vector<Worst> worst(parts);
    auto run = [&](std::size_t part) {
        Oracle oracle;
        const std::size_t end = pts.size() * (part + 1) / parts;
        for (std::size_t i = pts.size() * part / parts; i < end; ++i) {
            look_at(worst[part], oracle, pts[i]);
        }
    };
    run_parts(parts, run);
    Worst all;
    for (const Worst& w : worst) {
        if (!(w.error <= all.error)) {
            all.error = w.error;
            all.at = w.at;
        }
        if (w.out_of_range && !all.out_of_range) {
            all.out_of_range = true;
            all.outside = w.outside;
        }
    }
    return all;
}

void expect_within(const Worst& w, double bound)
{
    EXPECT_LE(w.error, bound) << "error " << hex(w.error) << " = 2^" << std::log2(w.error)
                              << " turn at " << point(w.at.y, w.at.x);
    EXPECT_FALSE(w.out_of_range) << "result " << turn_of(w.outside.y, w.outside.x)
                                 << " outside [0, 1) at " << point(w.outside.y, w.outside.x);
}

// (b, a) in all eight octants: each sign of each, and swapped.
void in_every_octant(std::vector<Point>& pts, double b, double a)
{
    for (double sy : {1.0, -1.0}) {
        for (double sx : {1.0, -1.0}) {
            pts.push_back({sy * b, sx * a});
            pts.push_back({sy * a, sx * b});
        }
    }
}

TEST(TurnOf, ExactValuesAtTheEdges)
{
    const double tiny_sub = from_bits(3);
    const struct {
        const char* name;
        double y;
        double x;
        double want;
    } cases[] = {
        {"+x axis, +0", 0.0, 1.0, 0.0},
        {"+x axis, -0", -0.0, 1.0, 0.0},
        {"-x axis, +0", 0.0, -1.0, 0.5},
        {"-x axis, -0", -0.0, -1.0, 0.5},
        {"+y axis, +0", 1.0, 0.0, 0.25},
        {"+y axis, -0", 1.0, -0.0, 0.25},
        {"-y axis, +0", -1.0, 0.0, 0.75},
        {"-y axis, -0", -1.0, -0.0, 0.75},
        {"axes at the smallest subnormal", kTiniest, -0.0, 0.25},
        {"axes at the largest double", -0.0, -DBL_MAX, 0.5},
        {"centre +0 +0", 0.0, 0.0, 0.0},
        {"centre +0 -0", 0.0, -0.0, 0.0},
        {"centre -0 +0", -0.0, 0.0, 0.0},
        {"centre -0 -0", -0.0, -0.0, 0.0},
        {"diagonal, first quadrant", 1.0, 1.0, 0.125},
        {"diagonal, second quadrant", 2.5, -2.5, 0.375},
        {"diagonal, third quadrant", -3e-300, -3e-300, 0.625},
        {"diagonal, fourth quadrant", -7e200, 7e200, 0.875},
        {"diagonal at the largest double (hi + lo would overflow)", DBL_MAX, -DBL_MAX, 0.375},
        {"diagonal at the smallest subnormal", -kTiniest, -kTiniest, 0.625},
        {"diagonal of subnormals", tiny_sub, tiny_sub, 0.125},
        {"x infinite", 5.0, kInf, 0.0},
        {"x minus infinity", -5.0, -kInf, 0.5},
        {"y infinite", kInf, -1e300, 0.25},
        {"y minus infinity", -kInf, 0.0, 0.75},
        {"below the +x axis, ratio underflows: wraps to 0", -1.0, kInf, 0.0},
        {"the smallest subnormal below the largest double: wraps to 0", -kTiniest, DBL_MAX, 0.0},
        {"1 - angle rounds to 1: wraps to 0", -0x1p-60, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + point(c.y, c.x));
        EXPECT_EQ(bits_of(turn_of(c.y, c.x)), bits_of(c.want)) << hex(turn_of(c.y, c.x));
    }
}

TEST(TurnOf, NotANumber)
{
    const double negative_nan = -kNaN;
    const struct {
        const char* name;
        double y;
        double x;
    } cases[] = {
        {"NaN x", 1.0, kNaN},
        {"NaN y", 1.0 / 3.0, kNaN},
        {"NaN y, x above it", kNaN, 2.0},
        {"NaN x, y zero", 0.0, kNaN},
        {"NaN y, x zero", kNaN, -0.0},
        {"NaN x, y infinite", kInf, kNaN},
        {"NaN y, x infinite", kNaN, -kInf},
        {"NaN y, x largest", kNaN, DBL_MAX},
        {"both NaN", kNaN, negative_nan},
        {"negative NaN x", -1.0, negative_nan},
        {"both infinite", kInf, kInf},
        {"both infinite, x negative", kInf, -kInf},
        {"both infinite, y negative", -kInf, kInf},
        {"both minus infinity", -kInf, -kInf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::isnan(turn_of(c.y, c.x))) << turn_of(c.y, c.x);
    }
}

// Each row a pair (b, a), tried in all eight octants.
TEST(TurnOf, HardCasesAgainstMpfr)
{
    const double half_max = DBL_MAX / 2;  // exact
    const double tan_pi_8 = std::sqrt(2.0) - 1.0;
    const double big_sub = from_bits(0x000fffffffffffff);
    auto sub = [](std::uint64_t units) { return from_bits(units); };
    // The double nearest 2 pi 2^-54: with x = 1 its angle is 2^-54 turn,
    // where 1 - angle stops rounding to 1.
    const double wrap_edge = 0x1.921fb54442d18p-52;
    const struct {
        const char* name;
        std::vector<Point> pairs;
    } rows[] = {
        {"one of them zero", {{0.0, 1.0}, {-0.0, 1.0}, {0.0, kTiniest}, {-0.0, DBL_MAX}}},
        {"|x| = |y|", {{1.0, 1.0}, {DBL_MAX, DBL_MAX}, {DBL_MIN, DBL_MIN}, {0.1, 0.1}}},
        {"next to |x| = |y|",
         {{next_down(1.0), 1.0}, {next_up(1.0), 1.0}, {next_down(DBL_MAX), DBL_MAX},
          {sub(6), sub(7)}, {next_down(DBL_MIN), DBL_MIN}}},
        {"the switch, lo = hi / 2",
         {{0.5, 1.0}, {next_down(0.5), 1.0}, {next_up(0.5), 1.0}, {0.3, 0.6}, {next_up(0.3), 0.6},
          {next_down(0.3), 0.6}, {1.5, next_down(3.0)}, {1.5, next_up(3.0)}}},
        {"the switch near the largest double (lo + lo overflows)",
         {{half_max, DBL_MAX}, {next_up(half_max), DBL_MAX}, {next_down(half_max), DBL_MAX},
          {next_up(half_max), next_up(half_max)}}},
        {"the switch among subnormals",
         {{sub(1), sub(2)}, {sub(2), sub(3)}, {sub(2), sub(4)}, {sub(3), sub(4)}, {sub(3), sub(7)},
          {sub(4), sub(7)}, {sub(0x0008000000000000), big_sub}, {sub(0x0008000000000001), big_sub}}},
        {"tan(pi/8), where the two branches' ranges would balance",
         {{tan_pi_8, 1.0}, {next_up(tan_pi_8), 1.0}, {next_down(tan_pi_8), 1.0},
          {tan_pi_8 * 0x1p-1000, 0x1p-1000}, {sub(2), sub(5)}}},
        {"hi + lo would overflow",
         {{0.9 * DBL_MAX, DBL_MAX}, {0.75 * DBL_MAX, DBL_MAX}, {0x1p1023, 0x1.8p1023},
          {next_down(DBL_MAX), next_down(DBL_MAX)}}},
        {"the halving's threshold, hi = 1",
         {{0.75, 1.0}, {0.75, next_down(1.0)}, {next_up(0.5), 1.0}, {next_down(1.0), 1.0}}},
        {"tiny beside huge",
         {{1e-300, 1.0}, {kTiniest, 1.0}, {DBL_MIN, DBL_MAX}, {kTiniest, DBL_MAX}, {1.0, DBL_MAX},
          {big_sub, 1.0}, {1e-16, 1.0}}},
        {"where 1 - angle rounds to 1",
         {{0x1p-54, 1.0}, {0x1p-53, 1.0}, {wrap_edge, 1.0}, {next_up(wrap_edge), 1.0},
          {next_down(wrap_edge), 1.0}, {2 * wrap_edge, 1.0}}},
        {"one infinite", {{1.0, kInf}, {DBL_MAX, kInf}, {kTiniest, kInf}}},
        {"ordinary", {{1.0, 2.0}, {3.0, 4.0}, {1.0, 3.0}, {0.2, 0.7}, {12345.678, 333.25}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Point> pts;
        for (const Point& p : row.pairs) {
            in_every_octant(pts, p.y, p.x);
        }
        expect_within(worst_of(pts), kPromised);
    }
}

// A million points with random significands, exponents and signs: half
// with exponents anywhere in the range (ratios mostly huge or tiny), half
// with exponents at most 3 apart (ratios near 1, both branches).
TEST(TurnOf, RandomExponentsAndSigns)
{
    std::mt19937_64 rng(20240611);
    auto random_double = [&](int exponent) {
        const std::uint64_t significand = rng() >> 12;  // 52 bits
        const int biased = exponent + 1023;  // 0 for -1023: a subnormal
        const std::uint64_t sign = rng() & 0x8000000000000000u;
        return from_bits(sign | (static_cast<std::uint64_t>(biased) << 52) | significand);
    };
    std::uniform_int_distribution<int> anywhere(-1023, 1023);
    std::uniform_int_distribution<int> close(-3, 3);
    std::vector<Point> pts;
    for (int i = 0; i < 500000; ++i) {
        pts.push_back({random_double(anywhere(rng)), random_double(anywhere(rng))});
        int e = anywhere(rng);
        const int d = close(rng);
        e = e + d > 1023 ? 1023 - d : (e + d < -1023 ? -1023 - d : e);
        pts.push_back({random_double(e), random_double(e + d)});
    }
    expect_within(worst_of(pts), kPromised);
}

// The reduced range densely: (y, x) = (t w, w) with t over [0, 1] in 2^18
// steps, each nudged by a random fraction of a step, so that r covers
// [0, 1/2] through the first branch and [0, 1/3] through the second.  w
// is not a power of two, so the divisions round.  The largest error is
// printed.
TEST(TurnOf, DenseSweepOfTheReducedRange)
{
    constexpr int kSteps = 1 << 18;
    const double w = 0.7;
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> nudge(0.0, 1.0);
    std::vector<Point> pts;
    for (int k = 0; k <= kSteps; ++k) {
        const double t = (k + (k < kSteps ? nudge(rng) : 0.0)) / kSteps;
        pts.push_back({t * w, w});
    }
    const Worst worst = worst_of(pts);
    std::printf("turn_of: largest error over the reduced range %a = 2^%.2f turn at %s\n",
                worst.error, std::log2(worst.error), point(worst.at.y, worst.at.x).c_str());
    expect_within(worst, kWorkedOut);
}

}  // namespace
}  // namespace quenvaro
