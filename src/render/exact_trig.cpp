#include "render/exact_trig.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

// How it works.
//
// x = k*(pi/2) + r with |r| <= pi/4 (exactly, for every double: the
// reduction multiplies x's integer significand by enough bits of 2/pi), and
// then sin x, cos x are +-sin r, +-cos r by the quadrant k mod 4.
//
// The fast path reduces with 5 words of 2/pi, carries r as a double-double
// (hi + lo, about 106 bits), splits it as i/64 + b, takes sin and cos of
// i/64 from a table and sums short Taylor series of b, all in double-double
// arithmetic.  Its relative error is below 2^-99 (the bound is worked out
// below); the result is returned only if every value within 2^-95 of it
// rounds to the same double, so it is the correctly rounded one.  About
// one argument in 2^40 fails that test.
//
// The fallback reduces with W + 2 words of 2/pi and sums the Taylor series
// of r itself in fixed point with W words of 64 fraction bits, W = 5 (320
// bits) first: each result within 10 units of its last word.  It has a
// rounding test of its own: a result is returned only where every value
// within that bound rounds to the same double; elsewhere it computes again
// at twice the width, up to 40 words.  Neither path returns a result that
// its test has not decided; only an argument whose sine or cosine agreed
// with a midpoint between doubles for more than 2500 bits would get the
// widest width's nearest double undecided (none is known).
//
// Portability: unsigned __int128 (a GCC and Clang extension, present on
// every 64-bit target the module is built for: x86-64 Linux and Windows,
// aarch64) for 64x64->128-bit products and 128/64-bit divisions; doubles
// only in round-to-nearest IEEE binary64 (never x87 long double); the
// project builds with -ffp-contract=off, so a*b+c is two roundings, as the
// error-free transformations below require.  Every step is integer
// arithmetic or a single IEEE operation, so the bits are the same on every
// compiler and CPU.

namespace quenvaro {

namespace {

// The double-double steps are small and called in chains: inlined always.
#define QUENVARO_TRIG_INLINE [[gnu::always_inline]] inline

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

double from_bits(u64 u)
{
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

u64 to_bits(double d)
{
    u64 u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// 2^e, exact, for -1022 <= e <= 1023.
double pow2(int e)
{
    return from_bits(static_cast<u64>(e + 1023) << 52);
}

int leading_bit(u64 w)  // w != 0
{
    return 63 - __builtin_clzll(w);
}

// ---------------------------------------------------------------------------
// Multi-word integers: little-endian arrays of 64-bit words.

// The 64 bits of w starting at bit lo (bits below 0 and above the top are 0).
template <std::size_t N>
u64 bits_at(const std::array<u64, N>& w, int lo)
{
    auto word = [&](int i) -> u64 {
        return (i >= 0 && i < static_cast<int>(N)) ? w[static_cast<std::size_t>(i)] : 0;
    };
    const int i = lo >= 0 ? lo / 64 : -((-lo + 63) / 64);
    const int b = lo - 64 * i;  // 0..63
    if (b == 0) {
        return word(i);
    }
    return (word(i) >> b) | (word(i + 1) << (64 - b));
}

template <std::size_t N>
bool bit_set(const std::array<u64, N>& w, int pos)
{
    return (w[static_cast<std::size_t>(pos / 64)] >> (pos % 64)) & 1;
}

// Position of the highest set bit, or -1 for zero.
template <std::size_t N>
int leading_bit(const std::array<u64, N>& w)
{
    for (int i = static_cast<int>(N) - 1; i >= 0; --i) {
        if (w[static_cast<std::size_t>(i)] != 0) {
            return 64 * i + leading_bit(w[static_cast<std::size_t>(i)]);
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Argument reduction (Payne and Hanek).
//
// 2/pi = sum over i >= 1 of b_i 2^-i; kTwoOverPi[j] holds the bits
// b_(64j+1) .. b_(64j+64), most significant first, i.e.
// kTwoOverPi[j] = floor(2^(64(j+1)) * 2/pi) mod 2^64 (made with MPFR, and
// compared with it by the tests: a wrong word far down would only change
// results within 2^-500 of a rounding boundary, which no test can find).
// 57 words = 3648 bits: the largest double needs bits up to 64*(15+N) for a
// window of N words, and the widest fallback takes N = 42.
constexpr u64 kTwoOverPi[57] = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561,
    0xb7246e3a424dd2e0, 0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484,
    0xe99c7026b45f7e41, 0x3991d639835339f4, 0x9c845f8bbdf9283b, 0x1ff897ffde05980f,
    0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7, 0x4f463f669e5fea2d, 0x7527bac7ebe5f17b,
    0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab, 0xf0cfbc209af4361d,
    0xa9e391615ee61b08, 0x6599855f14a06840, 0x8dffd8804d732731, 0x06061556ca73a8c9,
    0x60e27bc08c6b47c4, 0x19c367cddce8092a, 0x8359c4768b961ca6, 0xddaf44d15719053e,
    0xa5ff07053f7e33e8, 0x32c2de4f98327dbb, 0xc33d26ef6b1e5ef8, 0x9f3a1f35caf27f1d,
    0x87f121907c7c246a, 0xfa6ed5772d30433b, 0x15c614b59d19c3c2, 0xc4ad414d2c5d000c,
    0x467d862d71e39ac6, 0x9b0062337cd2b497, 0xa7b4d55537f63ed7, 0x1810a3fc764d2a9d,
    0x64abd770f87c6357, 0xb07ae715175649c0, 0xd9d63b3884a7cb23, 0x24778ad623545ab9,
    0x1f001b0af1dfce19, 0xff319f6a1e666157, 0x9947fbacd87f7eb7, 0x652289e83260bfe6,
    0xcdc4ef09366cd43f, 0x5dd7de16de3b5892, 0x9bde2822d2e88628, 0x4d58e232cac616e3,
    0x08cb7de050c017a7, 0x1df35be01834132e, 0x6212830148835b8e, 0xf57fb0adf2e91e43,
    0x4a48d36710d8ddaa,
};

// x*(2/pi) = k + f with the integer k taken mod 4 and -1/2 <= f <= 1/2;
// |f| = g / 2^s.
template <int N>
struct Reduction {
    unsigned quadrant;            // k mod 4
    bool negative;                // f < 0
    std::array<u64, N + 1> g;     // |f| * 2^s, little-endian
    int s;
};

// For x = m * 2^q with 2^52 <= m < 2^53 and -53 <= q <= 971 (x >= 2^-1),
// using N words of 2/pi.
//
// x*(2/pi) = sum m * b_i * 2^(q-i).  The terms with i <= q-2 are multiples
// of 4 (m is an integer) and do not change sin or cos: the window of the
// table starts at the word j0 holding bit i0 = max(1, q-1), and ends after
// N words.  Then P = m * window is exact, and x*(2/pi) = P / 2^s mod 4 with
// s = 64(j0+N) - q fraction bits, s in [64N-65, 64N+53].
//
// Error: the bits of 2/pi after the window are worth less than
// 2^-(64(j0+N)), times x < 2^(53+q): |f - g/2^s| < 2^(53-s) <= 2^(118-64N).
// No double x lies closer than 2^-61 to a multiple of pi/2 (the closest,
// 0x1.6ac5b262ca1ffp+849, is checked by the tests), so |f| > 2^-62 and the
// relative error of |f| is below 2^(180-64N): 2^-140 for the fast path's
// N = 5.  The fallback of W fraction words takes N = W + 2: an absolute
// error below 2^-(64W+10).
template <int N>
Reduction<N> reduce(u64 m, int q)
{
    const int i0 = q - 1 >= 1 ? q - 1 : 1;
    const int j0 = (i0 - 1) / 64;
    const int s = 64 * (j0 + N) - q;

    // P = m * window, schoolbook, exact.
    std::array<u64, N + 1> p{};
    u64 carry = 0;
    for (int i = 0; i < N; ++i) {
        const u64 w = kTwoOverPi[j0 + N - 1 - i];  // little-endian window
        const u128 t = static_cast<u128>(m) * w + carry;
        p[static_cast<std::size_t>(i)] = static_cast<u64>(t);
        carry = static_cast<u64>(t >> 64);
    }
    p[N] = carry;

    Reduction<N> red{};
    red.s = s;
    // s + 1 <= 64N + 54 < 64(N+1): the two integer bits are in P.
    unsigned k = (bit_set(p, s + 1) ? 2u : 0u) + (bit_set(p, s) ? 1u : 0u);
    red.negative = bit_set(p, s - 1);  // fraction >= 1/2: f = fraction - 1
    if (red.negative) {
        k += 1;
        // -P mod 2^(64(N+1)): its low s bits are 2^s - fraction*2^s.
        u64 c = 1;
        for (auto& w : p) {
            const u64 v = ~w + c;
            c = (c != 0 && v == 0) ? 1 : 0;
            w = v;
        }
    }
    red.quadrant = k & 3u;
    // Keep the fraction bits alone.
    for (int i = 0; i <= N; ++i) {
        const int lo = 64 * i;
        if (lo >= s) {
            p[static_cast<std::size_t>(i)] = 0;
        } else if (lo + 64 > s) {
            p[static_cast<std::size_t>(i)] &= (u64{1} << (s - lo)) - 1;
        }
    }
    red.g = p;
    return red;
}

// ---------------------------------------------------------------------------
// Double-double arithmetic.  u = 2^-53; bounds are relative, for operands
// far from overflow and underflow (every value here lies in [2^-130, 2]).

using DD = trig_detail::DoubleDouble;

// a + b = s + e exactly (Knuth), for any a, b.
QUENVARO_TRIG_INLINE DD two_sum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// a + b = s + e exactly (Dekker), for |a| >= |b| or a = 0.
QUENVARO_TRIG_INLINE DD fast_two_sum(double a, double b)
{
    const double s = a + b;
    const double e = b - (s - a);
    return {s, e};
}

// a = hi + lo exactly, each half with at most 26 significant bits
// (Veltkamp, C = 2^27 + 1).
QUENVARO_TRIG_INLINE DD split(double a)
{
    const double t = 134217729.0 * a;
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a * b = p + e exactly (Dekker): the four half products are exact, and so
// are the sums, in this order.  Without an FMA, on purpose.
QUENVARO_TRIG_INLINE DD two_prod(double a, double b)
{
    const double p = a * b;
    const DD as = split(a);
    const DD bs = split(b);
    const double e = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, e};
}

// Double-double times double-double, relative error <= 7u^2 (Joldes,
// Muller and Popescu 2017, DWTimesDW1).
QUENVARO_TRIG_INLINE DD dd_mul(DD a, DD b)
{
    const DD c = two_prod(a.hi, b.hi);
    const double t = a.hi * b.lo + a.lo * b.hi;
    return fast_two_sum(c.hi, c.lo + t);
}

// Double-double divided by a double, relative error <= 3.5u^2 (the same
// paper, DWDivFP1).  A division, never a multiplication by a reciprocal.
QUENVARO_TRIG_INLINE DD dd_div(DD a, double b)
{
    const double th = a.hi / b;
    const DD pi = two_prod(th, b);
    const DD d = two_sum(a.hi, -pi.hi);
    const double dl = d.lo + (a.lo - pi.lo);
    const double delta = d.hi + dl;
    const double tl = delta / b;
    return fast_two_sum(th, tl);
}

// 1 - a, relative error <= 2u^2 (the same paper, DWPlusFP).
QUENVARO_TRIG_INLINE DD one_minus(DD a)
{
    const DD s = two_sum(1.0, -a.hi);
    return fast_two_sum(s.hi, s.lo - a.lo);
}

// a + b for a double-double and a double, relative error <= 2u^2 (the same
// paper, DWPlusFP).
QUENVARO_TRIG_INLINE DD two_sum_dd(DD a, double b)
{
    const DD s = two_sum(a.hi, b);
    return fast_two_sum(s.hi, s.lo + a.lo);
}

// pi/2 = kPiOver2.hi + kPiOver2.lo + 1.5e-33 (relative 2^-109.7).
constexpr DD kPiOver2 = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// a + b for double-doubles, relative error <= 3u^2 (the same paper,
// AccurateDWPlusDW), cancellation included.
QUENVARO_TRIG_INLINE DD dd_add(DD a, DD b)
{
    const DD s = two_sum(a.hi, b.hi);
    const DD t = two_sum(a.lo, b.lo);
    const DD v = fast_two_sum(s.hi, s.lo + t.hi);
    return fast_two_sum(v.hi, t.lo + v.lo);
}

// The table cell of 0 <= h <= 0.7854: i = floor(64h + 1/2), the integer
// nearest to 64h (ties up), so that h - i/64 is exact and at most 1/128.
//
// Exactness: y = 64h is exact (a power of two) and below 51; t = its
// truncation, an integer of y's own value range; y - t is exact (for t = 0
// trivially, else t <= y < t + 1 <= 2t, Sterbenz's lemma), and the
// comparison with 1/2 is exact.  Then (2i-1)/128 <= h <= (2i+1)/128, so for
// i >= 1 the divisor a = i/64 satisfies a/2 <= h <= 2a, and h - a is exact
// by Sterbenz's lemma (for i = 0 trivially).  The rounded sum y + 1/2 is
// not enough: at h = 2^-7 - 2^-60 it is 1 - 2^-54, a tie that rounds to 1,
// and then h < a/2.
QUENVARO_TRIG_INLINE int table_index(double h)
{
    const double y = h * 64.0;
    const int t = static_cast<int>(y);  // 0 <= y < 51: in range, never NaN
    return t + (y - t >= 0.5 ? 1 : 0);
}

// sin and cos of i/64 for i = 0 .. 50, each the double-double nearest to
// the exact value (made with MPFR at 400 bits): relative error <= u^2.
constexpr DD kSinCosTable[51][2] = {
    {{0x0p+0, 0x0p+0}, {0x1p+0, 0x0p+0}},
    {{0x1.fffaaaaeeeed5p-7, -0x1.2ab639a9f0776p-63}, {0x1.fff000155549fp-1, 0x1.28a28a03a5ef3p-55}},
    {{0x1.ffeaaaeeee86fp-6, -0x1.cd406fb224ae2p-60}, {0x1.ffc00155527d3p-1, -0x1.3b54492d89b5bp-55}},
    {{0x1.7fdc01032fba9p-5, -0x1.599bdf46e997ap-59}, {0x1.ff7006bfdf99fp-1, -0x1.8b3b560648d5fp-56}},
    {{0x1.ffaaaeeed4edbp-5, -0x1.2d16d32684b69p-59}, {0x1.ff0015549f4d3p-1, 0x1.328387b99426fp-55}},
    {{0x1.3facb12d1755bp-4, -0x1.921915299468bp-58}, {0x1.fe7034129ef6fp-1, -0x1.cbf4337c96f97p-57}},
    {{0x1.7f701032550e4p-4, 0x1.afc2d1800501ap-60}, {0x1.fdc06bf7e6b9bp-1, 0x1.31902b535f8dbp-55}},
    {{0x1.bf1b78568391dp-4, 0x1.e91841dea4cc8p-58}, {0x1.fcf0c800e99b1p-1, 0x1.ea3d786d186acp-57}},
    {{0x1.feaaeee86ee36p-4, -0x1.afcb2bcc6f03bp-59}, {0x1.fc015527d5bd3p-1, 0x1.b68f35094efb8p-55}},
    {{0x1.1f0d3d7afceafp-3, -0x1.6ef95099769a5p-57}, {0x1.faf22263c4bd3p-1, -0x1.52ace133a2769p-58}},
    {{0x1.3eb312c5d66cbp-3, 0x1.47d666b66cb91p-57}, {0x1.f9c340a7cc428p-1, 0x1.c5b6b063b7462p-55}},
    {{0x1.5e44fcfa126f3p-3, -0x1.6f443063f89b6p-57}, {0x1.f874c2e1eecf6p-1, -0x1.c6514e1332b16p-55}},
    {{0x1.7dc102fbaf2b5p-3, 0x1.5ab50e23c97c3p-59}, {0x1.f706bdf9ece1cp-1, -0x1.698c80c36dcb4p-55}},
    {{0x1.9d252d0cec312p-3, 0x1.9c43d80b1137dp-58}, {0x1.f57948cff6797p-1, 0x1.e3a0d3e03b1d4p-57}},
    {{0x1.bc6f84edc6199p-3, 0x1.9c1a56a7b0cabp-57}, {0x1.f3cc7c3b3d16ep-1, -0x1.21a3ad28a3494p-57}},
    {{0x1.db9e15fb5a5dp-3, -0x1.32e20d6cc6fc2p-57}, {0x1.f20073086649fp-1, 0x1.b940416c1984bp-56}},
    {{0x1.faaeed4f31577p-3, -0x1.15d88508e32b8p-57}, {0x1.f01549f7deea1p-1, 0x1.d3c1e99e5cafdp-55}},
    {{0x1.0cd00cef36436p-2, -0x1.9fb0a0c93e2b4p-56}, {0x1.ee0b1fbc0f11cp-1, -0x1.bfd2380bbc3b1p-59}},
    {{0x1.1c37d64c6b876p-2, 0x1.46076fe0dcff4p-56}, {0x1.ebe214f76efa8p-1, -0x1.02f9f12ba543ep-55}},
    {{0x1.2b8ddc43eb49fp-2, 0x1.1553899f2d807p-57}, {0x1.e99a4c3a7cd83p-1, -0x1.2264b1bc53ce8p-55}},
    {{0x1.3ad129769d3d8p-2, 0x1.03d550487839ap-63}, {0x1.e733ea0193d4p-1, -0x1.6428b3546ce13p-55}},
    {{0x1.4a00c9b0f3d2p-2, 0x1.823ba6bb08eadp-56}, {0x1.e4af14b2a449cp-1, -0x1.68ca02e8a6833p-55}},
    {{0x1.591bc9fa2f597p-2, 0x1.7c74bac3fe0cbp-57}, {0x1.e20bf49acd6c1p-1, -0x1.660aec7ef636bp-58}},
    {{0x1.682138a38d7f7p-2, -0x1.d889202444aadp-56}, {0x1.df4ab3ebd875ep-1, -0x1.e2d8a7e6736c4p-55}},
    {{0x1.7710255764214p-2, -0x1.6ead7314bb6cep-57}, {0x1.dc6b7eb995912p-1, 0x1.4b364776dcd35p-58}},
    {{0x1.85e7a12826949p-2, 0x1.8a40e9b5facep-56}, {0x1.d96e82f71a9dcp-1, 0x1.ff61bd5d2039dp-55}},
    {{0x1.94a6be9f546c5p-2, -0x1.69ce13e683f58p-56}, {0x1.d653f073e404p-1, -0x1.76236434bec37p-55}},
    {{0x1.a34c91cc50ccap-2, -0x1.a310e3b50cecdp-58}, {0x1.d31bf8d8d7c06p-1, 0x1.e60dd3089cbddp-56}},
    {{0x1.b1d8305321617p-2, -0x1.ae242cb99f519p-56}, {0x1.cfc6cfa52ad9fp-1, 0x1.8b5b5508f2a0dp-55}},
    {{0x1.c048b17b140a3p-2, 0x1.19fe6757e9fa7p-57}, {0x1.cc54aa2b2972ep-1, 0x1.4ee162ba83a98p-57}},
    {{0x1.ce9d2e3d4a51fp-2, -0x1.2fc8a12dae298p-57}, {0x1.c8c5bf8ce1a84p-1, 0x1.ab3d1a1590123p-56}},
    {{0x1.dcd4c15329c9ap-2, 0x1.0d4c6e171fd9ap-56}, {0x1.c51a48b8b175ep-1, -0x1.1bbb43b9aa88p-57}},
    {{0x1.eaee8744b05fp-2, -0x1.789b43c9b027dp-58}, {0x1.c1528065b7d5p-1, -0x1.892111312e828p-55}},
    {{0x1.f8e99e76abc97p-2, 0x1.9d950af2d00a3p-58}, {0x1.bd6ea310294f5p-1, 0x1.31bbcc88c109dp-56}},
    {{0x1.0362939c69955p-1, -0x1.2d8cd78397b01p-55}, {0x1.b96eeef58840ep-1, 0x1.45a3cc78fadep-58}},
    {{0x1.0a4021e9e1001p-1, -0x1.6f643a13914f6p-55}, {0x1.b553a410c104ep-1, 0x1.8ff7947027a15p-58}},
    {{0x1.110d0c4b69c3bp-1, 0x1.d918998809981p-55}, {0x1.b11d04162a4c6p-1, 0x1.1dd561efbc0c2p-56}},
    {{0x1.17c8e5f2eedbp-1, 0x1.35e57102e2488p-57}, {0x1.accb526f69de5p-1, 0x1.8fb6a8dd6b6ccp-55}},
    {{0x1.1e7343236574cp-1, 0x1.22a3fa4f41d5ap-56}, {0x1.a85ed4373e02dp-1, 0x1.9be06385ec792p-57}},
    {{0x1.250bb93788bbbp-1, 0x1.ea3d02457bccep-56}, {0x1.a3d7d0352bdcfp-1, -0x1.68dbaeca19669p-55}},
    {{0x1.2b91dea88421ep-1, -0x1.fa371db216abp-55}, {0x1.9f368ed912f85p-1, -0x1.1d200c5791606p-55}},
    {{0x1.32054b148bc4fp-1, 0x1.f6b42095a135bp-55}, {0x1.9a7b5a36a6514p-1, 0x1.722cfcc9fa7a9p-55}},
    {{0x1.386597456282bp-1, -0x1.10fada93b07a8p-56}, {0x1.95a67e00cb1fdp-1, -0x1.0befda21f862dp-55}},
    {{0x1.3eb25d36cd53ap-1, -0x1.be570e1570fcp-58}, {0x1.90b84784ddaf7p-1, -0x1.0feb10ab93b87p-56}},
    {{0x1.44eb381cf386bp-1, -0x1.3ed6c1e6a5505p-55}, {0x1.8bb105a5dc9p-1, 0x1.863e03e9474c1p-55}},
    {{0x1.4b0fc46aab761p-1, 0x1.0da05738cc59cp-61}, {0x1.869108d77a6c6p-1, 0x1.338ffe2bfe9ddp-56}},
    {{0x1.511f9fd7b351cp-1, -0x1.5c0e861c48831p-55}, {0x1.8158a31916d5dp-1, -0x1.de8b90b8228dep-57}},
    {{0x1.571a6966d59b3p-1, 0x1.c843b4d0fb197p-58}, {0x1.7c0827f09e54fp-1, -0x1.c73d6d72aee68p-57}},
    {{0x1.5cffc16bf8f0dp-1, 0x1.96cb370eb578ap-55}, {0x1.769fec655211fp-1, -0x1.827d5cf8c68c5p-57}},
    {{0x1.62cf49921ac79p-1, -0x1.edd9855b6241ap-55}, {0x1.712046fa77678p-1, 0x1.425b0a5029c81p-55}},
    {{0x1.6888a4e134b2fp-1, -0x1.6b7d37644d5e6p-55}, {0x1.6b898fa9efb5dp-1, 0x1.15ac786ccf4b2p-56}},
};

// sin r and cos r for 0 <= r <= 0.7854 (pi/4 and the reduction's slack),
// as double-doubles: r = a + b with a = i/64 from the table and
// |b| <= 2^-7 + |r.lo| <= 2^-7 (1 + 2^-46) (see the index below), then
//   sin r = sin a cos b + cos a sin b,   cos r = cos a cos b - sin a sin b.
//
// The series of b, z = b^2 <= 2^-14 (1 + 2^-45), as the leading term plus
// small ones:
//   sin b = b + b (-z/6 + z^2/120 + T),   T = -z^3/5040 (1 - z/72 (1 - z/110))
//   cos b = 1 - z/2 + z^2/24 + T',        T' = -z^3/720 (1 - z/56 (1 - z/90))
// Relative to the leading term, z/6 < 2^-16.58, z^2/120 < 2^-34.90,
// z^3/5040 < 2^-54.29, z/2 < 2^-14.99, z^2/24 < 2^-32.58,
// z^3/720 < 2^-51.49, and the first omitted terms are below 2^-116.5
// |sin b| and 2^-112.8 |cos b|.  So an error in a small term reaches the
// result scaled down by its size: z, z/6, z^2/120 and z^2/24 in
// double-double (7u^2 per product, 3.5u^2 per quotient, 3u^2 per sum)
// contribute less than 0.01u^2; T and T' in plain doubles (seven roundings
// and z.hi's own u: relative error below 8u = 2^-50) contribute 3.26u^2 and
// 22.76u^2; the last sums 1 - z/2 + ... and b + b(...) add 2u^2 + 3u^2.  So
// sin b is within 8.27u^2 and cos b within 27.77u^2 (relative).
//
// The products add 7u^2 to the errors of their factors (table u^2):
// sin a cos b 35.77u^2, cos a sin b 16.27u^2, cos a cos b 35.77u^2,
// sin a sin b 16.27u^2.  The sum adds 3u^2 and multiplies the rest by at
// most (|p| + |q|) / |p + q|, which is 3 (1 + 2^-40) for sin (i = 1,
// b = -1/128 and the 2^-46 beyond) and 1.02 for cos: sin r within
// 3 * 35.77 + 3 = 110.32u^2, cos r within 39.5u^2.
//
// r itself has relative error e_r (see sincos_fast): sin and cos of
// r(1 + e_r) differ from sin r and cos r by at most e_r |sin r| and
// (pi/4) e_r |cos r| (|r cot r| <= 1 and |r tan r| <= pi/4 on [0, pi/4]).
QUENVARO_TRIG_INLINE void sincos_dd(DD r, DD& sin_r, DD& cos_r)
{
    const int i = table_index(r.hi);
    // |b.hi + b.lo| <= 1/128 + |r.lo|, exactly r - i/64.
    const DD b = two_sum(r.hi - i / 64.0, r.lo);
    const DD z = dd_mul(b, b);
    const DD zz = dd_mul(z, z);
    const double zh = z.hi;
    const double z3 = zh * zh * zh;

    const double t_sin = -(z3 / 5040.0) * (1.0 - zh / 72.0 * (1.0 - zh / 110.0));
    const DD z_6 = dd_div(z, 6.0);
    const DD small_sin = dd_add(dd_div(zz, 120.0), DD{-z_6.hi, -z_6.lo});
    const DD sin_b = dd_add(b, dd_mul(b, two_sum_dd(small_sin, t_sin)));

    const double t_cos = -(z3 / 720.0) * (1.0 - zh / 56.0 * (1.0 - zh / 90.0));
    // z/2 exactly: halving is exact.
    const DD one_minus_half_z = one_minus(DD{z.hi / 2.0, z.lo / 2.0});
    const DD cos_b = dd_add(one_minus_half_z, two_sum_dd(dd_div(zz, 24.0), t_cos));

    if (i == 0) {
        sin_r = sin_b;
        cos_r = cos_b;
        return;
    }
    const DD sin_a = kSinCosTable[i][0];
    const DD cos_a = kSinCosTable[i][1];
    sin_r = dd_add(dd_mul(sin_a, cos_b), dd_mul(cos_a, sin_b));
    const DD q = dd_mul(sin_a, sin_b);
    cos_r = dd_add(dd_mul(cos_a, cos_b), DD{-q.hi, -q.lo});
}

// The double nearest to v, if every value within rel * |v| of it rounds to
// the same double.  rel = 2^-95 is 2^4.1 above the bounds worked out for the
// fast path, and the two sums below are rounded additions of the real
// endpoints: lo -+ err is rounded by at most 2^-53 |lo -+ err| <= 2^-104
// |hi|, far less than that margin, and rounding to nearest is monotonic,
// so equal endpoints mean every value between them rounds alike.
bool round_checked(DD v, double& out)
{
    const double err = (v.hi < 0 ? -v.hi : v.hi) * 0x1p-95;  // exact
    const double a = v.hi + (v.lo - err);
    const double b = v.hi + (v.lo + err);
    if (a != b) {
        return false;
    }
    out = a;
    return true;
}

// sin x and cos x from sin r and cos r for x = k*pi/2 + r, k mod 4.
template <typename T, typename Neg>
void by_quadrant(unsigned k, T s, T c, T& sin_x, T& cos_x, Neg neg)
{
    switch (k) {
    case 0: sin_x = s; cos_x = c; break;
    case 1: sin_x = c; cos_x = neg(s); break;
    case 2: sin_x = neg(s); cos_x = neg(c); break;
    default: sin_x = neg(c); cos_x = s; break;
    }
}

constexpr double kSmall = 0x1p-27;
// RN(pi/4), just below pi/4: any smaller argument needs no reduction.
constexpr double kPiOver4 = 0x1.921fb54442d18p-1;

// For |x| < 2^-27: sin x = x (1 - x^2/6 + ...) and x^2/6 < 2^-55.5, less
// than half the gap to the next double toward zero (at least 2^-54 |x|), so
// it rounds to x (and -0 stays -0).  cos x = 1 - x^2/2 + ... with
// x^2/2 < 2^-55, above the midpoint 1 - 2^-54: it rounds to 1.
bool small_argument(double x, SinCos& out)
{
    if (x < kSmall && x > -kSmall) {
        out = {x, 1.0};
        return true;
    }
    return false;
}

struct Parts {
    u64 m;   // significand, 2^52 <= m < 2^53
    int q;   // ax = m * 2^q
};

// For a normal ax > 0.
Parts parts_of(double ax)
{
    const u64 b = to_bits(ax);
    return {(b & ((u64{1} << 52) - 1)) | (u64{1} << 52), static_cast<int>(b >> 52) - 1075};
}

// ---------------------------------------------------------------------------
// Fixed point for the fallback: with W fraction words, value = w / 2^(64W),
// W + 1 little-endian words (the top one the integer part), all values in
// [0, 2).  Every operation truncates, with an error below one unit
// U = 2^-(64W).

template <int W>
using Fixed = std::array<u64, W + 1>;

template <int W>
Fixed<W> fixed_one()
{
    Fixed<W> f{};
    f[W] = 1;
    return f;
}

// floor(a*b / 2^(64W)): the full product, then its middle words.
template <int W>
Fixed<W> fixed_mul(const Fixed<W>& a, const Fixed<W>& b)
{
    std::array<u64, 2 * (W + 1)> p{};
    for (std::size_t i = 0; i < a.size(); ++i) {
        u64 carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            const u128 t = static_cast<u128>(a[i]) * b[j] + p[i + j] + carry;
            p[i + j] = static_cast<u64>(t);
            carry = static_cast<u64>(t >> 64);
        }
        p[i + b.size()] = carry;
    }
    Fixed<W> r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
        r[i] = p[i + W];
    }
    return r;
}

// floor(a / d), long division from the top word.
template <int W>
Fixed<W> fixed_div(const Fixed<W>& a, u64 d)
{
    Fixed<W> r{};
    u64 rem = 0;
    for (int i = W; i >= 0; --i) {
        const u128 cur = (static_cast<u128>(rem) << 64) | a[static_cast<std::size_t>(i)];
        r[static_cast<std::size_t>(i)] = static_cast<u64>(cur / d);
        rem = static_cast<u64>(cur % d);
    }
    return r;
}

// a - b for a >= b, exact.
template <int W>
Fixed<W> fixed_sub(const Fixed<W>& a, const Fixed<W>& b)
{
    Fixed<W> r{};
    u64 borrow = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const u64 d = a[i] - b[i];
        const u64 nb = (a[i] < b[i]) || (d < borrow) ? 1 : 0;
        r[i] = d - borrow;
        borrow = nb;
    }
    return r;
}

// a + units / 2^(64W) for a sum below 2, exact.
template <int W>
Fixed<W> fixed_add_units(Fixed<W> a, u64 units)
{
    for (auto& w : a) {
        w += units;
        units = w < units ? 1 : 0;
    }
    return a;
}

// The fraction bits of pi/2 = 1.921f..., most significant first (made
// with MPFR, and compared with it by the tests): enough for the widest
// fallback.
constexpr u64 kPiOver2Fraction[40] = {
    0x921fb54442d18469, 0x898cc51701b839a2, 0x52049c1114cf98e8, 0x04177d4c76273644,
    0xa29410f31c6809bb, 0xdf2a33679a748636, 0x605614dbe4be286e, 0x9fc26adadaa3848b,
    0xc90b6aecc4bcfd8d, 0xe89885d34c6fdad6, 0x17feb96de80d6fdb, 0xdc70d7f6b5133f4b,
    0x5d3e4822f8963fcc, 0x9250cca3d9c8b67b, 0x8400f97142c77e0b, 0x31b4906c38aba734,
    0xd22c7f51fa499ebf, 0x06caba47b9475b2c, 0x38c5e6ac410aa577, 0x3daa520ee12d2cda,
    0xce186a9c95793009, 0xe2e8d811943042f8, 0x6520bc8c5c6d9c77, 0xc73cee58301d0c07,
    0x364f0745d80f451f, 0x6b8abbe0de98a593, 0xbc5797ed2ab02e30, 0x732a92f9d52ad5ca,
    0x2ba44c3131f40a20, 0x2ae51cb51555885b, 0x5a662e1a08a0f467, 0x50aa4357be3974c9,
    0xd9f70a08b1b7de15, 0x15d4e2aeba0c18fb, 0x672e1f0b4dc3c98f, 0x57eb5d19b61267ae,
    0x3d1929c0944ac33b, 0x9dc7a44c35a5dcd7, 0xe25ff40db31410c9, 0xb0ec04e67d90d4c8,
};

// pi/2 truncated to W fraction words.
template <int W>
Fixed<W> fixed_pi_over_2()
{
    Fixed<W> f{};
    f[W] = 1;
    for (int i = 0; i < W; ++i) {
        f[static_cast<std::size_t>(i)] = kPiOver2Fraction[W - 1 - i];
    }
    return f;
}

// Whether any bit below position pos is set.
template <std::size_t N>
bool any_bit_below(const std::array<u64, N>& w, int pos)
{
    for (std::size_t i = 0; i < N && 64 * static_cast<int>(i) < pos; ++i) {
        const int width = pos - 64 * static_cast<int>(i);
        const u64 word = width < 64 ? w[i] & ((u64{1} << width) - 1) : w[i];
        if (word != 0) {
            return true;
        }
    }
    return false;
}

// The double nearest to w / 2^(64W) (ties to even), for w = 0 or
// w / 2^(64W) >= 2^-1000 (a normal result, and every scale in range).
template <int W>
double fixed_to_double(const Fixed<W>& w)
{
    const int top = leading_bit(w);
    if (top < 0) {
        return 0.0;
    }
    u64 mant = bits_at(w, top - 52) & ((u64{1} << 53) - 1);
    if (top >= 53 && bit_set(w, top - 53) && (any_bit_below(w, top - 53) || (mant & 1))) {
        mant += 1;  // 2^53 is still exact
    }
    return static_cast<double>(mant) * pow2(top - 52 - 64 * W);
}

// The number of the series' levels for W fraction words: the first term
// left out, at most 0.7854^n / n!, below 2^-(64W+8) (the value kept as
// t * 2^e with 1 <= t < 2, so that no double underflows).
constexpr int series_levels(int words)
{
    double t = 1.0;
    int e = 0;
    for (int n = 1;; ++n) {
        t *= 0.7854 / n;
        while (t < 1.0) {
            t *= 2.0;
            --e;
        }
        // The sine's levels reach r z^k / (2k+1)!, the cosine's one term
        // further: the first omitted sine term is r^(2k+3) / (2k+3)!.
        if (n % 2 == 1 && n >= 3 && e + 1 <= -(64 * words + 8)) {
            return (n - 1) / 2;
        }
    }
}

// sin and cos of r in fixed point, 0 <= r <= 0.7854, to within 6U each.
//
// Each level t = 1 - floor(floor(z*t')/c) adds at most 2U to the error of
// z*t'/c, and an error e of t' reaches t multiplied by z/c <= 0.103 for
// sin's levels, <= 0.31 for cos's first: every level stays below
// 2U + 0.31 (e + U) (U for z's own truncation), i.e. e < 3.4U; times r, one
// more U.  The terms left out are below U / 256 (series_levels): 5 levels
// of slack for W = 1, 32 levels for W = 5.
template <int W>
void fixed_sincos(const Fixed<W>& r, Fixed<W>& s, Fixed<W>& c)
{
    constexpr int kLevels = series_levels(W);
    const Fixed<W> z = fixed_mul<W>(r, r);
    const Fixed<W> one = fixed_one<W>();
    Fixed<W> t = one;
    for (int n = 2 * kLevels; n >= 2; n -= 2) {
        t = fixed_sub<W>(one, fixed_div<W>(fixed_mul<W>(z, t), static_cast<u64>(n * (n + 1))));
    }
    s = fixed_mul<W>(r, t);
    t = one;
    for (int n = 2 * kLevels + 1; n >= 1; n -= 2) {
        t = fixed_sub<W>(one, fixed_div<W>(fixed_mul<W>(z, t), static_cast<u64>(n * (n + 1))));
    }
    c = t;
}

// The double nearest to the value v stands for, if it is decided: v is
// within 10U of it (see sincos_at), and rounding to nearest is monotonic,
// so where v - 10U and v + 10U round to the same double every value
// between them does.  Values below 16U or 2^-999 are never decided (no
// sine or cosine here is below 2^-63, so only a width far too narrow meets
// one); out is then 0, else the double nearest to v.
template <int W>
bool fixed_round_checked(const Fixed<W>& v, double& out)
{
    constexpr u64 kError = 10;
    const int top = leading_bit(v);
    if (top < 4 || top <= 64 * W - 1000) {
        out = 0.0;
        return false;
    }
    out = fixed_to_double<W>(v);
    const Fixed<W> lo = fixed_sub<W>(v, fixed_add_units<W>(Fixed<W>{}, kError));
    return fixed_to_double<W>(lo) == fixed_to_double<W>(fixed_add_units<W>(v, kError));
}

// The fast path before its rounding test, for finite x with
// |x| >= 2^-27: sin x and cos x within 2^-99.1 and 2^-100.4 (relative).
QUENVARO_TRIG_INLINE trig_detail::SinCosDD fast_unrounded(double x)
{
    const double ax = x < 0 ? -x : x;
    unsigned k = 0;
    bool neg_r = false;
    DD r;
    if (ax < kPiOver4) {
        r = {ax, 0.0};  // exact: e_r = 0
    } else {
        const Parts pa = parts_of(ax);
        const Reduction<5> red = reduce<5>(pa.m, pa.q);
        k = red.quadrant;
        neg_r = red.negative;
        // |f| as a double-double, truncated to its top 106 bits: relative
        // error below 2^-105 from the truncation and 2^-140 from the table.
        const int top = leading_bit(red.g);  // > s - 63 >= 192
        const u64 mask53 = (u64{1} << 53) - 1;
        const double fh = static_cast<double>(bits_at(red.g, top - 52) & mask53) *
                          pow2(top - 52 - red.s);
        const double fl = static_cast<double>(bits_at(red.g, top - 105) & mask53) *
                          pow2(top - 105 - red.s);
        const DD f = fast_two_sum(fh, fl);  // exact
        // r = |f| * pi/2: 2^-105 + 2^-140 (f) + 2^-109.7 (pi/2) + 7u^2
        // (product) gives e_r < 9.1u^2, and |r.lo| <= u |r.hi|.
        r = dd_mul(f, kPiOver2);
    }
    DD s;
    DD c;
    sincos_dd(r, s, c);
    // Totals, with e_r: sin 110.32 + 9.1 = 119.42u^2 < 2^-99.1, cos 39.5 +
    // 0.79 * 9.1 = 46.7u^2 < 2^-100.4.
    if (neg_r) {
        s = {-s.hi, -s.lo};
    }
    const auto neg = [](DD v) { return DD{-v.hi, -v.lo}; };
    trig_detail::SinCosDD out;
    by_quadrant(k, s, c, out.sin, out.cos, neg);
    if (x < 0) {
        out.sin = neg(out.sin);  // exact, and rounding commutes with it
    }
    return out;
}

// sin x and cos x with W fraction words, for finite x with |x| >= 2^-27:
// false where the rounding test cannot decide one of them (out then holds
// this width's nearest doubles).
template <int W>
bool sincos_at(double x, SinCos& out)
{
    const double ax = x < 0 ? -x : x;
    unsigned k = 0;
    bool neg_r = false;
    Fixed<W> r{};
    const Parts pa = parts_of(ax);
    if (ax < kPiOver4) {
        // ax = m * 2^q with q >= -79: bit j of r is bit j - 64W - q of m,
        // exact for W >= 2 and truncated by less than U for W = 1.
        const std::array<u64, 1> m = {pa.m};
        for (int i = 0; i < W; ++i) {
            r[static_cast<std::size_t>(i)] = bits_at(m, 64 * i - 64 * W - pa.q);
        }
    } else {
        const Reduction<W + 2> red = reduce<W + 2>(pa.m, pa.q);
        k = red.quadrant;
        neg_r = red.negative;
        // |f| truncated to W fraction words (s >= 64W + 63): error below
        // U + U/1024; times pi/2 (U short, times |f| <= 1/2) with one more
        // truncation: r within 1.6 * 1.001U + 0.5U + U < 3.2U of
        // |f| * pi/2.
        Fixed<W> f{};
        for (int i = 0; i < W; ++i) {
            f[static_cast<std::size_t>(i)] = bits_at(red.g, red.s - 64 * W + 64 * i);
        }
        r = fixed_mul<W>(f, fixed_pi_over_2<W>());
    }
    // sin r and cos r within 6U + 3.2U < 10U of the exact values (both
    // derivatives are at most 1): the bound fixed_round_checked takes.
    Fixed<W> s;
    Fixed<W> c;
    fixed_sincos<W>(r, s, c);
    double sd;
    double cd;
    const bool sin_decided = fixed_round_checked<W>(s, sd);
    const bool cos_decided = fixed_round_checked<W>(c, cd);
    if (neg_r) {
        sd = -sd;
    }
    by_quadrant(k, sd, cd, out.sin, out.cos, [](double v) { return -v; });
    if (x < 0) {
        out.sin = -out.sin;
    }
    return sin_decided && cos_decided;
}

// sincos_at at the width of the level given (L and on).
template <std::size_t L = 0>
bool sincos_at_level(double x, std::size_t level, SinCos& out)
{
    if (level == L) {
        return sincos_at<trig_detail::kFallbackWords[L]>(x, out);
    }
    if constexpr (L + 1 < std::size(trig_detail::kFallbackWords)) {
        return sincos_at_level<L + 1>(x, level, out);
    }
    return false;
}

}  // namespace

namespace trig_detail {

Words two_over_pi_words()
{
    return {kTwoOverPi, std::size(kTwoOverPi)};
}

Words pi_over_2_fraction_words()
{
    return {kPiOver2Fraction, std::size(kPiOver2Fraction)};
}

SinCosDD sincos_fast_unrounded(double x)
{
    return fast_unrounded(x);
}

bool sincos_fast(double x, SinCos& out)
{
    if (small_argument(x, out)) {
        return true;
    }
    const SinCosDD v = fast_unrounded(x);
    double sr;
    double cr;
    if (!round_checked(v.sin, sr) || !round_checked(v.cos, cr)) {
        return false;
    }
    out = {sr, cr};
    return true;
}

bool sincos_exact_at(double x, int level, SinCos& out)
{
    if (small_argument(x, out)) {
        return true;
    }
    return level >= 0 && sincos_at_level(x, static_cast<std::size_t>(level), out);
}

int sincos_exact_from(double x, int level, SinCos& out)
{
    for (int l = level < 0 ? 0 : level; l < static_cast<int>(std::size(kFallbackWords)); ++l) {
        if (sincos_exact_at(x, l, out)) {
            return l;
        }
    }
    return -1;
}

SinCos sincos_exact(double x)
{
    SinCos out{};
    sincos_exact_from(x, kFallbackStart, out);
    return out;
}

}  // namespace trig_detail

SinCos exact_sincos(double x)
{
    const u64 b = to_bits(x);
    if (((b >> 52) & 0x7ff) == 0x7ff) {  // ±inf, NaN
        const double nan = from_bits(0x7ff8000000000000);
        return {nan, nan};
    }
    SinCos out{};
    if (trig_detail::sincos_fast(x, out)) {
        return out;
    }
    return trig_detail::sincos_exact(x);
}

}  // namespace quenvaro
