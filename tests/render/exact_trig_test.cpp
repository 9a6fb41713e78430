// The angle's sine and cosine against MPFR at 53 bits, rounded to nearest:
// every result must have the oracle's exact bits.

#include "render/exact_trig.h"
#include "double_bits.h"
#include "mpfr_parts.h"
#include "trig_edge_cases.h"
#include "trig_hard_cases.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quenvaro {
namespace {

std::string hex(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", d);
    return buf;
}

// Lua's math.rad: degrees times the double pi/180.
double lua_rad(double degrees)
{
    return degrees * (3.141592653589793 / 180);
}

// The correctly rounded sine and cosine, subnormals included.
class Oracle {
public:
    Oracle()
    {
        mpfr_set_emin(-1073);  // the double range, so that subnormalize
        mpfr_set_emax(1024);   // rounds as a double does
        mpfr_inits2(53, x_, s_, c_, static_cast<mpfr_ptr>(nullptr));
    }
    ~Oracle()
    {
        mpfr_clears(x_, s_, c_, static_cast<mpfr_ptr>(nullptr));
        mpfr_free_cache();  // this thread's cached pi, which LeakSanitizer would report
    }
    Oracle(const Oracle&) = delete;
    Oracle& operator=(const Oracle&) = delete;

    SinCos operator()(double x)
    {
        mpfr_set_d(x_, x, MPFR_RNDN);  // exact at 53 bits
        const int inex = mpfr_sin_cos(s_, c_, x_, MPFR_RNDN);
        mpfr_subnormalize(s_, ternary(inex & 3), MPFR_RNDN);
        mpfr_subnormalize(c_, ternary(inex >> 2), MPFR_RNDN);
        return {mpfr_get_d(s_, MPFR_RNDN), mpfr_get_d(c_, MPFR_RNDN)};
    }

private:
    // mpfr_sin_cos packs each ternary value as 0, 1 (above) or 2 (below).
    static int ternary(int code) { return code == 0 ? 0 : (code == 1 ? 1 : -1); }
    mpfr_t x_, s_, c_;
};

using Path = bool (*)(double, SinCos&);

bool whole(double x, SinCos& out)
{
    out = exact_sincos(x);
    return true;
}

bool fallback(double x, SinCos& out)
{
    out = trig_detail::sincos_exact(x);
    return true;
}

bool matches(const SinCos& got, const SinCos& want)
{
    return bits_of(got.sin) == bits_of(want.sin) && bits_of(got.cos) == bits_of(want.cos);
}

void report(const char* what, double x, const SinCos& got, const SinCos& want)
{
    ADD_FAILURE() << what << ": first mismatch at x = " << hex(x) << ": sin " << hex(got.sin)
                  << " (want " << hex(want.sin) << "), cos " << hex(got.cos) << " (want "
                  << hex(want.cos) << ")";
}

// Every argument through one path (the fast path only where it answers);
// the first mismatch fails the test with its argument, and the rest are
// not looked at.
void check(const char* what, Path path, const std::vector<double>& xs, Oracle& oracle)
{
    for (double x : xs) {
        SinCos got{};
        if (!path(x, got)) {
            continue;
        }
        const SinCos want = oracle(x);
        if (!matches(got, want)) {
            report(what, x, got, want);
            return;
        }
    }
}

// The same over many arguments, in a few threads (MPFR keeps its state per
// thread), reporting the first mismatch in the order of xs.
void check_in_parallel(const char* what, Path path, const std::vector<double>& xs)
{
    const std::size_t parts = mpfr_parts();
    std::vector<std::size_t> first_bad(parts, xs.size());
    auto run = [&](std::size_t part) {
        Oracle oracle;
        const std::size_t end = xs.size() * (part + 1) / parts;
        for (std::size_t i = xs.size() * part / parts; i < end; ++i) {
            SinCos got{};
            if (path(xs[i], got) && !matches(got, oracle(xs[i]))) {
                first_bad[part] = i;
                return;
            }
        }
    };
    run_parts(parts, run);
    for (std::size_t i : first_bad) {
        if (i < xs.size()) {
            Oracle oracle;
            SinCos got{};
            path(xs[i], got);
            report(what, xs[i], got, oracle(xs[i]));
            return;
        }
    }
}

// Every path: the whole function, the fallback alone and the fast path
// where it answers.
void check_every_path(const std::vector<double>& xs)
{
    Oracle oracle;
    check("exact_sincos", whole, xs, oracle);
    check("fallback", fallback, xs, oracle);
    check("fast path", trig_detail::sincos_fast, xs, oracle);
}

std::vector<double> with_neighbours(const std::vector<double>& xs, int ulps)
{
    std::vector<double> out;
    for (double x : xs) {
        for (int d = -ulps; d <= ulps; ++d) {
            const std::uint64_t b = bits_of(x) + static_cast<std::uint64_t>(d);
            if (((b >> 52) & 0x7ff) == 0x7ff) {
                continue;  // past the largest double, or below zero
            }
            const double y = from_bits(b);
            out.push_back(y);
            out.push_back(-y);
        }
    }
    return out;
}

TEST(ExactTrig, ZerosInfinitiesAndNaN)
{
    const SinCos pz = exact_sincos(0.0);
    const SinCos nz = exact_sincos(-0.0);
    EXPECT_EQ(bits_of(pz.sin), bits_of(0.0));
    EXPECT_EQ(bits_of(nz.sin), bits_of(-0.0));
    EXPECT_EQ(pz.cos, 1.0);
    EXPECT_EQ(nz.cos, 1.0);
    const std::uint64_t quiet_nan = 0x7ff8000000000000;
    const double inf = std::numeric_limits<double>::infinity();
    for (double x : {inf, -inf, std::numeric_limits<double>::quiet_NaN(),
                     from_bits(0xfff0000000000001), from_bits(0x7ff4000000000000)}) {
        SCOPED_TRACE(hex(x));
        const SinCos r = exact_sincos(x);
        EXPECT_EQ(bits_of(r.sin), quiet_nan);
        EXPECT_EQ(bits_of(r.cos), quiet_nan);
    }
}

TEST(ExactTrig, EdgesOfTheRange)
{
    check_every_path(with_neighbours({
        from_bits(1),                   // the smallest subnormal
        from_bits(0x000fffffffffffff),  // the largest subnormal
        DBL_MIN,
        0x1p-27,                        // the end of sin x = x, cos x = 1
        0x1p-26,
        0x1.921fb54442d18p-1,           // RN(pi/4): the first reduced argument
        1.0,
        0x1p52, 0x1p53, 0x1p54,         // where the table window starts to move
        0x1p63, 0x1p64, 0x1p500,
        DBL_MAX,
    }, 3));
}

// The angles of the issue that asked for this (libm's last bit differs
// between platforms for them) and of the gallery.
TEST(ExactTrig, AnglesScriptsPass)
{
    std::vector<double> xs = {lua_rad(297), 0.721644, lua_rad(30), lua_rad(45),
                              lua_rad(150), 3.141592653589793, 6.283185307179586};
    for (int k = -16; k <= 16; ++k) {
        xs.push_back(lua_rad(90.0 * k));
    }
    for (int d = -720; d <= 720; ++d) {
        xs.push_back(lua_rad(d));
        xs.push_back(lua_rad(d + 0.5));
    }
    check_every_path(xs);
}

// Where the reduced argument is tiny: doubles next to multiples of pi/2,
// from small multiples to huge ones (RN(k*pi/2) from MPFR).
TEST(ExactTrig, NearMultiplesOfHalfPi)
{
    std::vector<double> xs = {
        // The double closest to a multiple of pi/2 (its reduced argument is
        // about 2^-61): 6381956970095103 * 2^797.
        0x1.6ac5b262ca1ffp+849,
    };
    mpfr_t t;
    mpfr_init2(t, 2200);
    std::mt19937_64 rng(297);
    for (int i = 0; i < 400; ++i) {
        mpfr_const_pi(t, MPFR_RNDN);
        mpfr_div_2ui(t, t, 1, MPFR_RNDN);
        if (i < 100) {
            mpfr_mul_ui(t, t, static_cast<unsigned long>(i + 1), MPFR_RNDN);
        } else {
            // k = an odd 64-bit number times 2^0 .. 2^955, exact at 2200 bits
            mpfr_mul_ui(t, t, static_cast<unsigned long>(rng() | 1), MPFR_RNDN);
            mpfr_mul_2ui(t, t, static_cast<unsigned long>(rng() % 956), MPFR_RNDN);
        }
        xs.push_back(mpfr_get_d(t, MPFR_RNDN));
    }
    mpfr_clear(t);
    check_every_path(with_neighbours(xs, 2));
}

// Reduced arguments just below the first cell edge, 1/128: where a rounded
// index once took the cell above and the part left over was not exact (the
// edge fixture below holds them too, found by its generator).
TEST(ExactTrig, JustBelowTheFirstCellEdge)
{
    std::vector<double> xs;
    for (double x : {0x1.fffffffffffffp-8, 0x1.6c5cbc45dc8dep+5, 0x1.6c64bc45dc8dep+6,
                     0x1.1a0465852a451p+81, 0x1.ab98ad494b07cp+140, 0x1.9e23b9a165ebdp+229,
                     0x1.672012e4553d8p+274, 0x1.5a02a426e8773p+320, 0x1.d74f19b0a3f9fp+615,
                     0x1.1eb8b89d38aa1p+934, 0x1.09b07545f4afbp+958, 0x1.c62817953a657p+963}) {
        xs.push_back(x);
        xs.push_back(-x);
    }
    check_every_path(xs);
}

TEST(ExactTrig, HardToRoundArguments)
{
    std::vector<double> xs;
    for (const auto* list : {&trig_cases::kHardForSin, &trig_cases::kHardForCos}) {
        for (double x : *list) {
            xs.push_back(x);
            xs.push_back(-x);
        }
    }
    check_every_path(xs);
}

// The hard-to-round arguments, both signs, with the extremes of the range
// (where the widest windows of 2/pi are read).
std::vector<double> hard_and_extreme()
{
    std::vector<double> xs = with_neighbours({DBL_MAX, 0x1p1000, 0x1.6ac5b262ca1ffp+849, 0x1p-27,
                                              0x1.921fb54442d18p-1}, 1);
    for (const auto* list : {&trig_cases::kHardForSin, &trig_cases::kHardForCos}) {
        for (double x : *list) {
            xs.push_back(x);
            xs.push_back(-x);
        }
    }
    return xs;
}

std::vector<double> cell_edges(bool both_signs)
{
    std::vector<double> xs;
    for (std::uint64_t b : trig_cases::kCellEdges) {
        xs.push_back(from_bits(b));
        if (both_signs) {
            xs.push_back(-from_bits(b));
        }
    }
    return xs;
}

// In every binade, the doubles whose reduced argument lies nearest each
// edge of the fast path's table cells, on either side, and nearest the
// multiples of pi/2 and pi/4 (trig_edge_cases.h).
TEST(ExactTrig, NearestTheCellEdges)
{
    const std::vector<double> xs = cell_edges(true);
    check_in_parallel("exact_sincos", whole, xs);
    check_in_parallel("fallback", fallback, xs);
    check_in_parallel("fast path", trig_detail::sincos_fast, xs);
}

// The fast path's error before rounding against the bound its rounding
// test takes, on the same arguments: a fault that breaks the bound fails
// here even where the result happens to round right.
TEST(ExactTrig, FastPathErrorWithinItsBound)
{
    const std::vector<double> xs = cell_edges(false);  // the table above among them
    const std::size_t parts = mpfr_parts();
    std::vector<double> worst(parts, 0.0);
    std::vector<double> worst_x(parts, 0.0);
    auto run = [&](std::size_t part) {
        mpfr_t x, s, c, got, err;
        mpfr_inits2(400, x, s, c, got, err, static_cast<mpfr_ptr>(nullptr));
        // |sin|, |cos| relative errors, each against its exact value.
        auto relative = [&](mpfr_t exact, trig_detail::DoubleDouble v) {
            mpfr_set_d(got, v.hi, MPFR_RNDN);
            mpfr_add_d(got, got, v.lo, MPFR_RNDN);
            mpfr_sub(err, got, exact, MPFR_RNDN);
            mpfr_div(err, err, exact, MPFR_RNDN);
            return std::fabs(mpfr_get_d(err, MPFR_RNDN));
        };
        const std::size_t end = xs.size() * (part + 1) / parts;
        for (std::size_t i = xs.size() * part / parts; i < end; ++i) {
            if (std::fabs(xs[i]) < 0x1p-27) {
                continue;  // answered before the fast path
            }
            mpfr_set_d(x, xs[i], MPFR_RNDN);
            mpfr_sin_cos(s, c, x, MPFR_RNDN);
            const trig_detail::SinCosDD v = trig_detail::sincos_fast_unrounded(xs[i]);
            const double e = std::fmax(relative(s, v.sin), relative(c, v.cos));
            if (e > worst[part]) {
                worst[part] = e;
                worst_x[part] = xs[i];
            }
        }
        mpfr_clears(x, s, c, got, err, static_cast<mpfr_ptr>(nullptr));
        mpfr_free_cache();
    };
    run_parts(parts, run);
    for (std::size_t p = 0; p < parts; ++p) {
        EXPECT_LE(worst[p], trig_detail::kFastPathBound)
            << "relative error " << hex(worst[p]) << " at x = " << hex(worst_x[p]);
    }
}

// The words of 2/pi and of pi/2 the reduction and the fallback read.  A
// wrong word beyond the first few hundred bits changes no rounded result
// that any test could find, so they are compared with MPFR's here.
TEST(ExactTrig, ConstantsAgreeWithMpfr)
{
    const struct {
        const char* name;
        trig_detail::Words words;
        bool two_over_pi;
    } constants[] = {
        {"2/pi", trig_detail::two_over_pi_words(), true},
        {"pi/2 - 1", trig_detail::pi_over_2_fraction_words(), false},
    };
    for (const auto& c : constants) {
        SCOPED_TRACE(c.name);
        mpfr_t v;
        mpfr_init2(v, static_cast<mpfr_prec_t>(64 * c.words.count + 64));
        mpfr_const_pi(v, MPFR_RNDN);
        if (c.two_over_pi) {
            mpfr_ui_div(v, 2, v, MPFR_RNDN);
        } else {
            mpfr_div_2ui(v, v, 1, MPFR_RNDN);
            mpfr_sub_ui(v, v, 1, MPFR_RNDN);
        }
        for (std::size_t j = 0; j < c.words.count; ++j) {
            mpfr_mul_2ui(v, v, 64, MPFR_RNDN);  // exact
            mpfr_t word;
            mpfr_init2(word, 64);
            mpfr_floor(word, v);                // the next 64 bits, exactly
            mpfr_sub(v, v, word, MPFR_RNDN);    // exact
            static_assert(sizeof(unsigned long) == 8, "a word in one unsigned long");
            const std::uint64_t want = mpfr_get_ui(word, MPFR_RNDN);
            mpfr_clear(word);
            EXPECT_EQ(c.words.word[j], want) << "word " << j;
        }
        mpfr_clear(v);
    }
}

// Every width of the fallback alone: what its rounding test accepts is the
// oracle's result, and from 320 bits on it accepts every one of these.
TEST(ExactTrig, EveryWidthOfTheFallback)
{
    Oracle oracle;
    const std::vector<double> xs = hard_and_extreme();
    const int levels = static_cast<int>(std::size(trig_detail::kFallbackWords));
    for (int level = 0; level < levels; ++level) {
        SCOPED_TRACE("fraction words " + std::to_string(trig_detail::kFallbackWords[level]));
        for (double x : xs) {
            SinCos got{};
            const bool decided = trig_detail::sincos_exact_at(x, level, got);
            if (level >= trig_detail::kFallbackStart) {
                ASSERT_TRUE(decided) << hex(x);
            }
            if (decided && !matches(got, oracle(x))) {
                report("one width", x, got, oracle(x));
                break;
            }
        }
    }
}

// The fallback's move to a wider width: started at 64 bits, where the hard
// arguments cannot be decided (and where the doubles nearest to its values
// are wrong for some), it goes on until a width decides, and the result is
// the oracle's.
TEST(ExactTrig, FallbackWidensUntilItDecides)
{
    Oracle oracle;
    std::size_t wrong_at_narrowest = 0;
    for (double x : hard_and_extreme()) {
        SinCos narrow{};
        if (trig_detail::sincos_exact_at(x, 0, narrow)) {
            continue;  // the extremes' neighbours: decided at 64 bits already
        }
        const SinCos want = oracle(x);
        wrong_at_narrowest += matches(narrow, want) ? 0 : 1;
        SinCos got{};
        EXPECT_EQ(trig_detail::sincos_exact_from(x, 0, got), trig_detail::kFallbackStart) << hex(x);
        if (!matches(got, want)) {
            report("from the narrowest width", x, got, want);
        }
    }
    EXPECT_GT(wrong_at_narrowest, 0u);
    // Random angles: most are decided at 64 bits, and the rest move on.
    std::mt19937_64 rng(64);
    std::size_t moved = 0;
    for (int i = 0; i < 20000; ++i) {
        const double x = (static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5) * 25.132741228718345;
        SinCos got{};
        const int level = trig_detail::sincos_exact_from(x, 0, got);
        moved += level > 0 ? 1 : 0;
        ASSERT_GE(level, 0) << hex(x);
        if (!matches(got, oracle(x))) {
            report("from the narrowest width, random", x, got, oracle(x));
            break;
        }
    }
    EXPECT_GT(moved, 0u);
}

// Random doubles of every finite exponent (uniform bit patterns), then
// uniform in the angles scripts use, then the fallback alone, which random
// arguments almost never reach.
TEST(ExactTrig, RandomArguments)
{
    std::mt19937_64 rng(20261222);
    std::vector<double> every_exponent;
    while (every_exponent.size() < 2000000) {
        const std::uint64_t u = rng();
        if (((u >> 52) & 0x7ff) != 0x7ff) {
            every_exponent.push_back(from_bits(u));
        }
    }
    std::vector<double> angles;
    for (int i = 0; i < 2000000; ++i) {
        // (-4pi, 4pi), 53 random bits
        angles.push_back((static_cast<double>(rng() >> 11) * 0x1p-53 - 0.5) * 25.132741228718345);
    }
    check_in_parallel("every exponent", whole, every_exponent);
    check_in_parallel("angles", whole, angles);
    every_exponent.resize(100000);
    angles.resize(100000);
    check_in_parallel("fallback, every exponent", fallback, every_exponent);
    check_in_parallel("fallback, angles", fallback, angles);
    // Which of them the fast path could not round (expected: about one in
    // 2^40, so none).
    std::size_t refused = 0;
    for (double x : every_exponent) {
        SinCos r{};
        refused += trig_detail::sincos_fast(x, r) ? 0 : 1;
    }
    EXPECT_EQ(refused, 0u);
}

}  // namespace
}  // namespace quenvaro
