// Writes the coefficients of turn_of's polynomial (src/render/turn_angle.h):
// the odd polynomial p(r) = c0 r + c1 r^3 + ... + c(n-1) r^(2n-1) nearest to
// atan(r) / (2 pi) on 0 <= r <= 1/2 in the largest absolute error, that is
// in turns.
//
//   turn_angle_fit [TERMS]     (TERMS: 9 unless given)
//
// The method: Remez's exchange, in MPFR at 256 bits.  On a reference of
// n + 1 points r_i in (0, 1/2] it solves
//   sum_j c_j r_i^(2j+1) + (-1)^i E = atan(r_i) / (2 pi)
// for the c_j and E, finds the extremes of the error
// e(r) = p(r) - atan(r) / (2 pi) (on a grid of kGrid points, each refined
// by a golden-section search), takes the largest of each run of one sign as
// the next reference and stops when the extremes agree to one part in
// 10^6.  Odd powers form a Chebyshev system on (0, 1/2], so the reference
// always alternates and e(0) = 0 needs no point of its own.
//
// The coefficients are then rounded to the nearest doubles, and the error
// of the rounded polynomial, evaluated exactly, is measured again the same
// way: that is the approximation error turn_of's comment quotes (its tests
// measure the error of the whole function in double arithmetic).  The
// output is the body of kTurnCoefficients, c0 first, and a line of the
// errors.

#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr mpfr_prec_t kPrec = 256;
constexpr int kGrid = 4000;

// An MPFR number that frees itself.
class Big {
public:
    Big() { mpfr_init2(v_, kPrec); }
    explicit Big(double d) : Big() { mpfr_set_d(v_, d, MPFR_RNDN); }
    Big(const Big& o) : Big() { mpfr_set(v_, o.v_, MPFR_RNDN); }
    Big& operator=(const Big& o)
    {
        mpfr_set(v_, o.v_, MPFR_RNDN);
        return *this;
    }
    ~Big() { mpfr_clear(v_); }
    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }
    double d() const { return mpfr_get_d(v_, MPFR_RNDN); }

private:
    mpfr_t v_;
};

using Coefficients = std::vector<Big>;

// p(r) - atan(r) / (2 pi), exactly for the coefficients given.
Big error_at(const Coefficients& c, const Big& r)
{
    Big s, q, t, two_pi;
    mpfr_sqr(s.get(), r.get(), MPFR_RNDN);
    mpfr_set(q.get(), c.back().get(), MPFR_RNDN);
    for (std::size_t j = c.size() - 1; j-- > 0;) {
        mpfr_mul(q.get(), q.get(), s.get(), MPFR_RNDN);
        mpfr_add(q.get(), q.get(), c[j].get(), MPFR_RNDN);
    }
    mpfr_mul(q.get(), q.get(), r.get(), MPFR_RNDN);
    mpfr_atan(t.get(), r.get(), MPFR_RNDN);
    mpfr_const_pi(two_pi.get(), MPFR_RNDN);
    mpfr_mul_2ui(two_pi.get(), two_pi.get(), 1, MPFR_RNDN);
    mpfr_div(t.get(), t.get(), two_pi.get(), MPFR_RNDN);
    mpfr_sub(q.get(), q.get(), t.get(), MPFR_RNDN);
    return q;
}

// The point of [a, b] where |error_at| is largest (golden-section search).
Big refine(const Coefficients& c, Big a, Big b)
{
    const double g = 0.6180339887498949;
    auto size = [&](const Big& r) {
        Big e = error_at(c, r);
        mpfr_abs(e.get(), e.get(), MPFR_RNDN);
        return e;
    };
    auto between = [&](const Big& lo, const Big& hi, double f) {
        Big r;
        mpfr_sub(r.get(), hi.get(), lo.get(), MPFR_RNDN);
        mpfr_mul_d(r.get(), r.get(), f, MPFR_RNDN);
        mpfr_add(r.get(), r.get(), lo.get(), MPFR_RNDN);
        return r;
    };
    Big x1 = between(a, b, 1 - g), x2 = between(a, b, g);
    Big f1 = size(x1), f2 = size(x2);
    for (int i = 0; i < 80; ++i) {
        if (mpfr_cmp(f1.get(), f2.get()) > 0) {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = between(a, b, 1 - g);
            f1 = size(x1);
        } else {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = between(a, b, g);
            f2 = size(x2);
        }
    }
    return x1;
}

struct Extreme {
    Big r;
    Big e;
};

// The largest error of each run of one sign over (0, end], refined, in
// order of r.
std::vector<Extreme> extremes(const Coefficients& c, const Big& end)
{
    std::vector<Big> grid;
    std::vector<Big> err;
    for (int k = 1; k <= kGrid; ++k) {
        Big r;
        mpfr_mul_si(r.get(), end.get(), k, MPFR_RNDN);
        mpfr_div_si(r.get(), r.get(), kGrid, MPFR_RNDN);
        err.push_back(error_at(c, r));
        grid.push_back(r);
    }
    std::vector<Extreme> out;
    int k = 0;
    while (k < kGrid) {
        const int sign = mpfr_sgn(err[static_cast<std::size_t>(k)].get());
        int best = k;
        int j = k;
        for (; j < kGrid && mpfr_sgn(err[static_cast<std::size_t>(j)].get()) == sign; ++j) {
            if (mpfr_cmpabs(err[static_cast<std::size_t>(j)].get(),
                            err[static_cast<std::size_t>(best)].get())
                > 0) {
                best = j;
            }
        }
        Extreme x;
        if (best == kGrid - 1) {
            x.r = end;  // the end of the range
        } else {
            const Big lo = best == 0 ? Big(0.0) : grid[static_cast<std::size_t>(best - 1)];
            x.r = refine(c, lo, grid[static_cast<std::size_t>(best + 1)]);
        }
        x.e = error_at(c, x.r);
        out.push_back(x);
        k = j;
    }
    return out;
}

// Solves the reference's equations for the coefficients (and E).
Coefficients solve(const std::vector<Big>& ref, std::size_t n, Big& level)
{
    const std::size_t m = n + 1;
    std::vector<std::vector<Big>> a(m, std::vector<Big>(m + 1));
    Big two_pi;
    mpfr_const_pi(two_pi.get(), MPFR_RNDN);
    mpfr_mul_2ui(two_pi.get(), two_pi.get(), 1, MPFR_RNDN);
    for (std::size_t i = 0; i < m; ++i) {
        Big s, pw;
        mpfr_sqr(s.get(), ref[i].get(), MPFR_RNDN);
        mpfr_set(pw.get(), ref[i].get(), MPFR_RNDN);
        for (std::size_t j = 0; j < n; ++j) {
            a[i][j] = pw;
            mpfr_mul(pw.get(), pw.get(), s.get(), MPFR_RNDN);
        }
        mpfr_set_si(a[i][n].get(), i % 2 == 0 ? 1 : -1, MPFR_RNDN);
        mpfr_atan(a[i][m].get(), ref[i].get(), MPFR_RNDN);
        mpfr_div(a[i][m].get(), a[i][m].get(), two_pi.get(), MPFR_RNDN);
    }
    // Gaussian elimination with partial pivoting.
    for (std::size_t col = 0; col < m; ++col) {
        std::size_t piv = col;
        for (std::size_t i = col + 1; i < m; ++i) {
            if (mpfr_cmpabs(a[i][col].get(), a[piv][col].get()) > 0) {
                piv = i;
            }
        }
        std::swap(a[col], a[piv]);
        for (std::size_t i = col + 1; i < m; ++i) {
            Big f, t;
            mpfr_div(f.get(), a[i][col].get(), a[col][col].get(), MPFR_RNDN);
            for (std::size_t j = col; j <= m; ++j) {
                mpfr_mul(t.get(), f.get(), a[col][j].get(), MPFR_RNDN);
                mpfr_sub(a[i][j].get(), a[i][j].get(), t.get(), MPFR_RNDN);
            }
        }
    }
    std::vector<Big> x(m);
    for (std::size_t i = m; i-- > 0;) {
        Big t;
        mpfr_set(x[i].get(), a[i][m].get(), MPFR_RNDN);
        for (std::size_t j = i + 1; j < m; ++j) {
            mpfr_mul(t.get(), a[i][j].get(), x[j].get(), MPFR_RNDN);
            mpfr_sub(x[i].get(), x[i].get(), t.get(), MPFR_RNDN);
        }
        mpfr_div(x[i].get(), x[i].get(), a[i][i].get(), MPFR_RNDN);
    }
    level = x[n];
    x.pop_back();
    return x;
}

// The largest |error| among the extremes.
double largest(const std::vector<Extreme>& ext)
{
    double m = 0;
    for (const Extreme& x : ext) {
        m = std::fmax(m, std::fabs(x.e.d()));
    }
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 9;
    if (n < 2 || n > 30) {
        std::fprintf(stderr, "usage: turn_angle_fit [TERMS], 2 <= TERMS <= 30\n");
        return 2;
    }
    const Big end(0.5);

    // The first reference: Chebyshev points of (0, 1/2].
    std::vector<Big> ref;
    for (std::size_t i = 0; i <= n; ++i) {
        const double t = 0.25 * (1 - std::cos(M_PI * (static_cast<double>(i) + 1) / (static_cast<double>(n) + 1)));
        ref.emplace_back(t);
    }
    Coefficients c;
    Big level;
    int iteration = 0;
    for (;; ++iteration) {
        c = solve(ref, n, level);
        std::vector<Extreme> ext = extremes(c, end);
        // Keep n + 1 alternating extremes, dropping the smaller end.
        while (ext.size() > n + 1) {
            if (mpfr_cmpabs(ext.front().e.get(), ext.back().e.get()) < 0) {
                ext.erase(ext.begin());
            } else {
                ext.pop_back();
            }
        }
        if (ext.size() < n + 1) {
            std::fprintf(stderr, "only %zu extremes after %d steps\n", ext.size(), iteration);
            return 1;
        }
        double lo = INFINITY, hi = 0;
        for (const Extreme& x : ext) {
            lo = std::fmin(lo, std::fabs(x.e.d()));
            hi = std::fmax(hi, std::fabs(x.e.d()));
        }
        for (std::size_t i = 0; i <= n; ++i) {
            ref[i] = ext[i].r;
        }
        if ((hi - lo) / hi < 1e-6 || iteration == 40) {
            break;
        }
    }

    // The rounded coefficients and their error.
    Coefficients rounded;
    for (const Big& x : c) {
        rounded.emplace_back(x.d());
    }
    const double fitted = std::fabs(level.d());
    const double measured = largest(extremes(rounded, end));
    for (std::size_t j = 0; j < n; ++j) {
        char literal[40];
        std::snprintf(literal, sizeof literal, "%a,", rounded[j].d());
        std::printf("    %-22s  // c%zu = %.17g\n", literal, j, rounded[j].d());
    }
    std::printf("// %zu terms on [0, 1/2], %d exchanges: minimax error %.3g = 2^%.2f turn;"
                " with the coefficients rounded, %.3g = 2^%.2f\n",
                n, iteration + 1, fitted, std::log2(fitted), measured, std::log2(measured));
    mpfr_free_cache();
    return 0;
}
