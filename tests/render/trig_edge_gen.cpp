// Writes tests/render/trig_edge_cases.h: for every binade, the doubles whose
// reduced argument lies nearest the edges of the fast path's table cells.
//
//   trig_edge_gen > tests/render/trig_edge_cases.h
//
// The edges, in |r| with x = k*pi/2 + r: the cell boundaries (2i+1)/128 for
// i = 0 .. 49, where the table index changes, and the ends of the range, 0
// (x next to a multiple of pi/2) and pi/4 (next to an odd multiple of
// pi/4).  For each boundary the nearest double below it and the nearest
// above it; for each end the nearest on either side of the multiple.
// Below pi/4 the reduced argument is x itself: the boundary and the double
// below it.
//
// The method.  In the binade x = m 2^q, m from m0 to 2^53 - 1, write
// x (2/pi) = m alpha mod 1 with alpha = 2^q 2/pi mod 1, and an edge t as
// beta = t (2/pi); |r| lies near t where m alpha mod 1 lies near beta or
// near 1 - beta.  In integers scaled by 2^P (A = floor(2^P alpha),
// B = round(2^P beta)), with m = m0 + j:
//   e(j, k) = A j + (A m0 - B) - k 2^P,
// and the wanted doubles are the smallest e of each sign for j in [0, n).
// The pairs (w j, A j - k 2^P) form a two-dimensional lattice (basis
// (w, A), (0, 2^P)); the candidates are its points in the box
// 0 <= w j < w n, |e| <= D, shifted by the constant.  With w chosen so
// that the box is square, a Gauss-reduced basis (u, v) gives each point's
// coefficients exactly from the box's corners (Cramer's rule), so every
// point in the box is enumerated: a few per box, the box doubled until
// both signs are found.  The minimum is exact for the scaled problem; A's
// truncation moves e by less than 2^53 units, 2^-203 with P = 256, far
// below the distances (about 2^-53 and never below 2^-62).
//
// Below 2^8 (q <= -45) the multiples are few and m alpha makes few turns
// (not every edge is met in every turn): there each multiple k pi/2 +- t is
// rounded down and up directly, in MPFR.
//
// Slow by its 1025 binades times 52 edges (a few minutes); the test
// command does not run it, the header it writes is committed.

#include <gmpxx.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int kP = 256;

struct Vec {
    mpz_class x;
    mpz_class y;
};

mpz_class dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y;
}

mpz_class det(const Vec& a, const Vec& b)
{
    return a.x * b.y - a.y * b.x;
}

// Gauss (Lagrange) reduction of a two-dimensional basis.
void reduce(Vec& u, Vec& v)
{
    if (dot(u, u) > dot(v, v)) {
        std::swap(u, v);
    }
    for (;;) {
        // v -= round(<u,v>/<u,u>) u
        mpz_class num = dot(u, v);
        mpz_class den = dot(u, u);
        mpz_class q;
        mpz_class twice = 2 * num + den;
        mpz_fdiv_q(q.get_mpz_t(), twice.get_mpz_t(), mpz_class(2 * den).get_mpz_t());
        v.x -= q * u.x;
        v.y -= q * u.y;
        if (dot(v, v) >= dot(u, u)) {
            return;
        }
        std::swap(u, v);
    }
}

mpz_class floor_div(const mpz_class& a, const mpz_class& b)
{
    mpz_class q;
    mpz_fdiv_q(q.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return q;
}

mpz_class ceil_div(const mpz_class& a, const mpz_class& b)
{
    mpz_class q;
    mpz_cdiv_q(q.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    return q;
}

// The integers b with lo <= a0 + b*d <= hi, as [first, last] (empty when
// first > last).
void range_of(const mpz_class& a0, const mpz_class& d, const mpz_class& lo, const mpz_class& hi,
              mpz_class& first, mpz_class& last)
{
    if (d == 0) {
        if (a0 < lo || a0 > hi) {
            first = 1;
            last = 0;
        }
        return;
    }
    mpz_class f = d > 0 ? ceil_div(lo - a0, d) : ceil_div(hi - a0, d);
    mpz_class l = d > 0 ? floor_div(hi - a0, d) : floor_div(lo - a0, d);
    if (f > first) {
        first = f;
    }
    if (l < last) {
        last = l;
    }
}

struct Nearest {
    bool found = false;
    mpz_class e;  // |e| smallest on its side
    mpz_class j;
};

// The smallest e of each sign, e = A j + c mod 2^P (taken in (-2^P/2,
// 2^P/2]), for j in [0, n).
void nearest(const mpz_class& A, const mpz_class& c, const mpz_class& n, Nearest& below,
             Nearest& above)
{
    const mpz_class M = mpz_class(1) << kP;
    for (mpz_class D = M / n * 4;; D *= 2) {
        // A square box: w n = 2D.
        mpz_class w = 2 * D / n + 1;
        Vec u{w, A};
        Vec v{0, M};
        reduce(u, v);
        const mpz_class d = det(u, v);  // +-w M
        // Points (w j, A j - k M) with A j - k M in [-c - D, -c + D].
        const mpz_class X0 = 0;
        const mpz_class X1 = w * (n - 1);
        const mpz_class Y0 = -c - D;
        const mpz_class Y1 = -c + D;
        // p = a u + b v; b = det(u, p) / d over the box's corners (the
        // coefficient of the longer vector: few values).
        mpz_class bmin;
        mpz_class bmax;
        bool first = true;
        for (const mpz_class* X : {&X0, &X1}) {
            for (const mpz_class* Y : {&Y0, &Y1}) {
                const mpz_class t = det(u, Vec{*X, *Y});
                const mpz_class lo = d > 0 ? floor_div(t, d) : floor_div(-t, -d);
                const mpz_class hi = d > 0 ? ceil_div(t, d) : ceil_div(-t, -d);
                if (first || lo < bmin) {
                    bmin = lo;
                }
                if (first || hi > bmax) {
                    bmax = hi;
                }
                first = false;
            }
        }
        for (mpz_class b = bmin; b <= bmax; ++b) {
            mpz_class afirst = -(mpz_class(1) << 400);
            mpz_class alast = mpz_class(1) << 400;
            range_of(b * v.x, u.x, X0, X1, afirst, alast);
            range_of(b * v.y, u.y, Y0, Y1, afirst, alast);
            for (mpz_class a = afirst; a <= alast; ++a) {
                const mpz_class X = a * u.x + b * v.x;
                if (X % w != 0) {
                    continue;  // never: every lattice point has w | X
                }
                const mpz_class j = X / w;
                const mpz_class e = a * u.y + b * v.y + c;
                Nearest& side = e < 0 ? below : above;
                const mpz_class mag = abs(e);
                if (e != 0 && (!side.found || mag < abs(side.e))) {
                    side.found = true;
                    side.e = e;
                    side.j = j;
                }
            }
        }
        if (below.found && above.found) {
            return;
        }
    }
}

// floor(2^(q+P) * c) mod 2^P, for the constant c in t (enough bits).
mpz_class scaled_fraction(const mpfr_t c, int shift)
{
    mpfr_t t;
    mpfr_init2(t, mpfr_get_prec(c));
    mpfr_mul_2si(t, c, shift, MPFR_RNDN);  // exact
    mpz_class z;
    mpfr_get_z(z.get_mpz_t(), t, MPFR_RNDD);
    mpfr_clear(t);
    mpz_class r;
    mpz_fdiv_r_2exp(r.get_mpz_t(), z.get_mpz_t(), kP);
    return r;
}

double make_double(const mpz_class& m, int q)
{
    return std::ldexp(static_cast<double>(m.get_ui()), q);  // m < 2^53: exact
}

// The binade's doubles nearest below and above |r| = t, t = beta pi/2, by
// rounding k pi/2 +- t for every multiple k whose neighbourhood meets the
// binade [m0 2^q, 2^(53+q)).
void nearest_directly(const mpfr_t pi, const mpz_class& beta, int q, const mpz_class& m0,
                      std::set<double>& out)
{
    mpfr_t half_pi, t, target, dist, best_below, best_above;
    mpfr_inits2(600, half_pi, t, target, dist, best_below, best_above, static_cast<mpfr_ptr>(nullptr));
    mpfr_div_2ui(half_pi, pi, 1, MPFR_RNDN);
    mpfr_set_z(t, beta.get_mpz_t(), MPFR_RNDN);
    mpfr_div_2ui(t, t, kP, MPFR_RNDN);
    mpfr_mul(t, t, half_pi, MPFR_RNDN);
    const double lo_x = make_double(m0, q);
    const double hi_x = std::ldexp(1.0, 53 + q);
    double below = 0;
    double above = 0;
    const long kmax = static_cast<long>(hi_x / 1.5707963267948966) + 2;
    for (long k = 0; k <= kmax; ++k) {
        for (int sign = -1; sign <= 1; sign += 2) {
            mpfr_mul_si(target, half_pi, k, MPFR_RNDN);
            if (sign < 0) {
                mpfr_sub(target, target, t, MPFR_RNDN);
            } else {
                mpfr_add(target, target, t, MPFR_RNDN);
            }
            for (mpfr_rnd_t dir : {MPFR_RNDD, MPFR_RNDU}) {
                const double x = mpfr_get_d(target, dir);
                if (x < lo_x || x >= hi_x) {
                    continue;
                }
                // x below the target k pi/2 + t lies below t in |r|, and
                // above it for k pi/2 - t (t < pi/4: the nearest multiple
                // is k pi/2 either way).
                mpfr_sub_d(dist, target, x, MPFR_RNDN);
                mpfr_abs(dist, dist, MPFR_RNDN);
                const bool is_below = (dir == MPFR_RNDD) == (sign > 0);
                mpfr_ptr best = is_below ? best_below : best_above;
                double& keep = is_below ? below : above;
                if (mpfr_zero_p(dist)) {
                    continue;
                }
                if (keep == 0 || mpfr_less_p(dist, best)) {
                    mpfr_set(best, dist, MPFR_RNDN);
                    keep = x;
                }
            }
        }
    }
    for (double x : {below, above}) {
        if (x != 0) {
            out.insert(x);
        }
    }
    mpfr_clears(half_pi, t, target, dist, best_below, best_above, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace

int main()
{
    static_assert(sizeof(unsigned long) == 8, "m in one unsigned long");
    mpfr_t two_over_pi;
    mpfr_t pi;
    mpfr_init2(two_over_pi, 1400 + kP);
    mpfr_init2(pi, 1400 + kP);
    mpfr_const_pi(pi, MPFR_RNDN);
    mpfr_ui_div(two_over_pi, 2, pi, MPFR_RNDN);

    // The edges as fractions of pi/2, scaled by 2^P: beta = t * 2/pi.
    std::vector<mpz_class> betas;
    const mpz_class M = mpz_class(1) << kP;
    betas.push_back(0);
    for (int i = 0; i < 50; ++i) {
        mpfr_t t;
        mpfr_init2(t, 2 * kP);
        mpfr_mul_ui(t, two_over_pi, static_cast<unsigned long>(2 * i + 1), MPFR_RNDN);
        mpfr_div_2ui(t, t, 7, MPFR_RNDN);
        mpfr_mul_2ui(t, t, kP, MPFR_RNDN);
        mpz_class b;
        mpfr_get_z(b.get_mpz_t(), t, MPFR_RNDN);
        betas.push_back(b);
        mpfr_clear(t);
    }
    betas.push_back(M / 2);

    std::set<double> out;
    // Below pi/4: r = x.
    for (int i = 0; i < 50; ++i) {
        const double edge = (2 * i + 1) / 128.0;
        out.insert(edge);
        out.insert(std::nextafter(edge, 0.0));
    }
    const mpz_class two53 = mpz_class(1) << 53;
    // m0 of the binade [1/2, 1): the first double at or above pi/4.
    mpfr_t t;
    mpfr_init2(t, 200);
    mpfr_div_2ui(t, pi, 2, MPFR_RNDN);
    mpfr_mul_2ui(t, t, 53, MPFR_RNDN);
    mpz_class m_quarter;
    mpfr_get_z(m_quarter.get_mpz_t(), t, MPFR_RNDU);
    mpfr_clear(t);
    for (int q = -53; q <= 971; ++q) {
        const mpz_class A = scaled_fraction(two_over_pi, q + kP);
        const mpz_class m0 = q == -53 ? m_quarter : two53 / 2;
        const mpz_class n = two53 - m0;
        for (std::size_t e = 0; e < betas.size(); ++e) {
            if (q <= -45) {
                nearest_directly(pi, betas[e], q, m0, out);
                continue;
            }
            const bool end = e == 0 || e + 1 == betas.size();
            // |f| below and above the edge: frac(m alpha) near beta from
            // below or near 1 - beta from above, and the other way round.
            Nearest lo1, hi1, lo2, hi2;
            mpz_class c1 = (A * m0 - betas[e]) % M;
            nearest(A, c1, n, lo1, hi1);
            mpz_class c2 = (A * m0 - (M - betas[e])) % M;
            nearest(A, c2, n, lo2, hi2);
            auto pick = [&](const Nearest& a, const Nearest& b) {
                const Nearest& best = abs(a.e) <= abs(b.e) ? a : b;
                out.insert(make_double(m0 + best.j, q));
            };
            if (end) {
                // 0 and 1/2: both sides of the same multiple.
                out.insert(make_double(m0 + lo1.j, q));
                out.insert(make_double(m0 + hi1.j, q));
            } else {
                pick(lo1, hi2);  // |f| below the edge
                pick(hi1, lo2);  // |f| above it
            }
        }
    }
    mpfr_clears(two_over_pi, pi, static_cast<mpfr_ptr>(nullptr));

    std::printf("#pragma once\n\n"
                "// Written by trig_edge_gen (tests/render/trig_edge_gen.cpp), which says\n"
                "// how: for every binade, the doubles whose reduced argument lies nearest\n"
                "// each edge of the fast path's table cells ((2i+1)/128, 0 and pi/4), the\n"
                "// nearest multiples of pi/2 and of pi/4 among them.  %zu doubles, as bits.\n\n"
                "#include <cstdint>\n\n"
                "namespace quenvaro {\nnamespace trig_cases {\n\n"
                "inline constexpr std::uint64_t kCellEdges[] = {\n",
                out.size());
    int col = 0;
    for (double x : out) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        std::printf("%s0x%016llx,", col == 0 ? "    " : " ", static_cast<unsigned long long>(b));
        if (++col == 5) {
            std::printf("\n");
            col = 0;
        }
    }
    std::printf("%s};\n\n}  // namespace trig_cases\n}  // namespace quenvaro\n", col ? "\n" : "");
    return 0;
}
