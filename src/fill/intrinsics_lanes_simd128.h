// The lanes kernel's operations on WebAssembly's 128-bit SIMD: two doubles
// to a vector (f64x2), lane masks as vectors of all-ones or all-zero 64-bit
// lanes, two 32-bit words to a word vector (the low half of a v128; the
// high half is never read).  Included by kernel_intrinsics.cpp alone,
// first; QUENVARO_LANE is its functions' attributes.
//
// Each operation is the IEEE operation of the scalar expression it stands
// for: f64x2.add, sub, mul, div and sqrt round as f64's (WebAssembly has one
// rounding mode and keeps subnormals); f64x2.floor is floor, exact for
// every double, the sign of a zero kept and a NaN a NaN; there is no fused
// operation in this set (relaxed SIMD's are not used).  pmin(b, a) is
// a < b ? a : b and pmax(b, a) is a > b ? a : b by their definition: x86's
// rule for min and max.  The saturating conversion gives 0 for a NaN;
// truncate selects -2^31 where x86's conversion does.
#ifndef QUENVARO_FILL_INTRINSICS_LANES_SIMD128_H
#define QUENVARO_FILL_INTRINSICS_LANES_SIMD128_H

#include <wasm_simd128.h>

#include <cstdint>

#include "fill/strip_kernel.h"

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {
namespace {

constexpr int kLanes = 2;

using V = v128_t;  // doubles
using M = v128_t;  // lane masks
using W = v128_t;  // 32-bit words, lanes 0 and 1

QUENVARO_LANE V splat(double v) { return wasm_f64x2_splat(v); }
QUENVARO_LANE V zero() { return wasm_f64x2_splat(0.0); }
QUENVARO_LANE V load(const double* from) { return wasm_v128_load(from); }
QUENVARO_LANE V add(V a, V b) { return wasm_f64x2_add(a, b); }
QUENVARO_LANE V sub(V a, V b) { return wasm_f64x2_sub(a, b); }
QUENVARO_LANE V mul(V a, V b) { return wasm_f64x2_mul(a, b); }
QUENVARO_LANE V div(V a, V b) { return wasm_f64x2_div(a, b); }
QUENVARO_LANE V sqrt(V a) { return wasm_f64x2_sqrt(a); }
QUENVARO_LANE V min(V a, V b) { return wasm_f64x2_pmin(b, a); }
QUENVARO_LANE V max(V a, V b) { return wasm_f64x2_pmax(b, a); }
QUENVARO_LANE V floor(V a) { return wasm_f64x2_floor(a); }
QUENVARO_LANE V magnitude(V a) { return wasm_v128_and(a, wasm_i64x2_splat(0x7FFFFFFFFFFFFFFF)); }

QUENVARO_LANE M less(V a, V b) { return wasm_f64x2_lt(a, b); }      // false for a NaN
QUENVARO_LANE M at_least(V a, V b) { return wasm_f64x2_ge(a, b); }  // false for a NaN
QUENVARO_LANE M unordered(V a, V b)
{
    return wasm_v128_not(wasm_v128_and(wasm_f64x2_eq(a, a), wasm_f64x2_eq(b, b)));
}
QUENVARO_LANE M both(M a, M b) { return wasm_v128_and(a, b); }
QUENVARO_LANE M either(M a, M b) { return wasm_v128_or(a, b); }
QUENVARO_LANE M differ(M a, M b) { return wasm_v128_xor(a, b); }
QUENVARO_LANE M not_first_and(M a, M b) { return wasm_v128_andnot(b, a); }  // (not a) and b
QUENVARO_LANE M none_of(M a) { return wasm_v128_not(a); }
QUENVARO_LANE bool any(M m) { return wasm_v128_any_true(m); }
QUENVARO_LANE bool all(M m) { return wasm_i64x2_all_true(m); }

// m ? if_set : if_clear per lane, and m ? v : +0.
QUENVARO_LANE V pick(M m, V if_set, V if_clear) { return wasm_v128_bitselect(if_set, if_clear, m); }
QUENVARO_LANE V only(M m, V v) { return wasm_v128_and(m, v); }

// Whether every lane of a has the bits of the same lane of b.
QUENVARO_LANE bool same_bits(V a, V b) { return wasm_i64x2_all_true(wasm_i64x2_eq(a, b)); }

// The smallest and the largest lane (of lanes that are no NaN), in every
// lane.
QUENVARO_LANE V lowest(V a) { return min(a, wasm_i64x2_shuffle(a, a, 1, 0)); }
QUENVARO_LANE V highest(V a) { return max(a, wasm_i64x2_shuffle(a, a, 1, 0)); }

// The lanes of a mask as bits: lane i is bit i.
QUENVARO_LANE unsigned lane_bits(M m) { return static_cast<unsigned>(wasm_i64x2_bitmask(m)); }

QUENVARO_LANE W splat_words(std::uint32_t w) { return wasm_u32x4_splat(w); }
// Word by word, not v128.load64_zero and v128.store64_lane: with those,
// Emscripten's clang 14 spent over ten minutes optimising the kernel (24 s
// this way).
QUENVARO_LANE W load_words(const std::uint32_t* from) { return wasm_u32x4_make(from[0], from[1], 0, 0); }
QUENVARO_LANE void store_words(std::uint32_t* to, W w)
{
    to[0] = wasm_u32x4_extract_lane(w, 0);
    to[1] = wasm_u32x4_extract_lane(w, 1);
}
QUENVARO_LANE W words_and(W a, W b) { return wasm_v128_and(a, b); }
QUENVARO_LANE W words_or(W a, W b) { return wasm_v128_or(a, b); }
QUENVARO_LANE W words_not_first_and(W a, W b) { return wasm_v128_andnot(b, a); }  // (not a) and b
template <int Bits>
QUENVARO_LANE W shift_left(W a) { return wasm_i32x4_shl(a, Bits); }
QUENVARO_LANE W at_least_zero(W a) { return wasm_i32x4_max(a, wasm_i32x4_splat(0)); }
QUENVARO_LANE W at_most(W a, W b) { return wasm_u32x4_min(a, b); }  // unsigned
QUENVARO_LANE bool no_common_bits(W a, W b)
{
    return wasm_i64x2_extract_lane(wasm_v128_and(a, b), 0) == 0;
}

// The truncating conversion: the integer part, or -2^31 for a NaN, an
// infinity or anything outside the 32-bit range.  The saturating
// conversion is the integer part wherever the 32-bit range holds it, and
// -2^31 from -2^31 - 1 down; -2^31 is selected where a < 2^31 fails (2^31
// an exact double; a NaN fails it), each 64-bit lane's test narrowed to
// its word.
QUENVARO_LANE W truncate(V a)
{
    const M below = wasm_f64x2_lt(a, wasm_f64x2_splat(2147483648.0));
    const W words_below = wasm_i32x4_shuffle(below, below, 0, 2, 0, 2);
    return wasm_v128_bitselect(wasm_i32x4_trunc_sat_f64x2_zero(a), wasm_i32x4_splat(INT32_MIN),
                               words_below);
}

// The copies' words: four to a vector.
struct CopyWords {
    static constexpr int kWords = 4;
    using T = v128_t;
    QUENVARO_LANE static T splat(std::uint32_t w) { return wasm_u32x4_splat(w); }
    QUENVARO_LANE static T load(const std::uint32_t* from) { return wasm_v128_load(from); }
    QUENVARO_LANE static void store(std::uint32_t* to, T v) { wasm_v128_store(to, v); }
    // recolour, word by word: old's bits under alpha, painted's elsewhere.
    QUENVARO_LANE static T recolour(T old, T painted, T alpha)
    {
        return wasm_v128_bitselect(old, painted, alpha);
    }
    // Lane j is last[-j]: the words last[-3] .. last[0] turned round.
    QUENVARO_LANE static T load_reversed(const std::uint32_t* last)
    {
        const T v = load(last - 3);
        return wasm_i32x4_shuffle(v, v, 3, 2, 1, 0);
    }
};

}  // namespace
}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro

#endif
