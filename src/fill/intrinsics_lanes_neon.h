// The lanes kernel's operations on aarch64's Advanced SIMD: two doubles to
// a vector (float64x2_t), lane masks as vectors of all-ones or all-zero
// 64-bit lanes, two 32-bit words to a word vector.  Included by
// kernel_intrinsics.cpp alone, first; QUENVARO_LANE is its functions'
// attributes.  Every aarch64 CPU has these instructions.
//
// Each operation is the IEEE operation of the scalar expression it stands
// for, under the floating-point control that Linux gives every thread
// (round to nearest, subnormals kept, NaNs propagated): fadd, fsub, fmul,
// fdiv and fsqrt round as their scalar forms; frintm (vrndmq_f64) is floor,
// exact for every double, the sign of a zero kept and a NaN a NaN.  No
// fused operation (vfma, vfms) is called.  fmin and fmax are not x86's
// rule (they give a NaN for a NaN, and -0 below +0), so min and max are a
// comparison and a select, as the rule reads.  fcvtzs saturates and gives
// 0 for a NaN; truncate selects -2^31 where x86's conversion does.
#ifndef QUENVARO_FILL_INTRINSICS_LANES_NEON_H
#define QUENVARO_FILL_INTRINSICS_LANES_NEON_H

#include <arm_neon.h>

#include <cstdint>

#include "fill/strip_kernel.h"

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {
namespace {

constexpr int kLanes = 2;

using V = float64x2_t;  // doubles
using M = uint64x2_t;   // lane masks
using W = uint32x2_t;   // 32-bit words

QUENVARO_LANE V splat(double v) { return vdupq_n_f64(v); }
QUENVARO_LANE V zero() { return vdupq_n_f64(0.0); }
QUENVARO_LANE V load(const double* from) { return vld1q_f64(from); }
QUENVARO_LANE V add(V a, V b) { return vaddq_f64(a, b); }
QUENVARO_LANE V sub(V a, V b) { return vsubq_f64(a, b); }
QUENVARO_LANE V mul(V a, V b) { return vmulq_f64(a, b); }
QUENVARO_LANE V div(V a, V b) { return vdivq_f64(a, b); }
QUENVARO_LANE V sqrt(V a) { return vsqrtq_f64(a); }
// a < b ? a : b and a > b ? a : b.
QUENVARO_LANE V min(V a, V b) { return vbslq_f64(vcltq_f64(a, b), a, b); }
QUENVARO_LANE V max(V a, V b) { return vbslq_f64(vcgtq_f64(a, b), a, b); }
QUENVARO_LANE V floor(V a) { return vrndmq_f64(a); }
QUENVARO_LANE V magnitude(V a)
{
    return vreinterpretq_f64_u64(
        vandq_u64(vreinterpretq_u64_f64(a), vdupq_n_u64(0x7FFFFFFFFFFFFFFFu)));
}

QUENVARO_LANE M none_of(M a) { return vreinterpretq_u64_u32(vmvnq_u32(vreinterpretq_u32_u64(a))); }
QUENVARO_LANE M less(V a, V b) { return vcltq_f64(a, b); }      // false for a NaN
QUENVARO_LANE M at_least(V a, V b) { return vcgeq_f64(a, b); }  // false for a NaN
QUENVARO_LANE M unordered(V a, V b) { return none_of(vandq_u64(vceqq_f64(a, a), vceqq_f64(b, b))); }
QUENVARO_LANE M both(M a, M b) { return vandq_u64(a, b); }
QUENVARO_LANE M either(M a, M b) { return vorrq_u64(a, b); }
QUENVARO_LANE M differ(M a, M b) { return veorq_u64(a, b); }
QUENVARO_LANE M not_first_and(M a, M b) { return vbicq_u64(b, a); }  // (not a) and b
QUENVARO_LANE bool any(M m) { return vmaxvq_u32(vreinterpretq_u32_u64(m)) != 0; }
QUENVARO_LANE bool all(M m) { return vminvq_u32(vreinterpretq_u32_u64(m)) != 0; }

// m ? if_set : if_clear per lane, and m ? v : +0.
QUENVARO_LANE V pick(M m, V if_set, V if_clear) { return vbslq_f64(m, if_set, if_clear); }
QUENVARO_LANE V only(M m, V v) { return vreinterpretq_f64_u64(vandq_u64(m, vreinterpretq_u64_f64(v))); }

// Whether every lane of a has the bits of the same lane of b.
QUENVARO_LANE bool same_bits(V a, V b)
{
    return all(vceqq_u64(vreinterpretq_u64_f64(a), vreinterpretq_u64_f64(b)));
}

// The smallest and the largest lane (of lanes that are no NaN), in every
// lane.
QUENVARO_LANE V lowest(V a) { return min(a, vextq_f64(a, a, 1)); }
QUENVARO_LANE V highest(V a) { return max(a, vextq_f64(a, a, 1)); }

// The lanes of a mask as bits: lane i is bit i.
QUENVARO_LANE unsigned lane_bits(M m)
{
    return static_cast<unsigned>(vgetq_lane_u64(m, 0) & 1u)
           | static_cast<unsigned>(vgetq_lane_u64(m, 1) & 1u) << 1;
}

QUENVARO_LANE W splat_words(std::uint32_t w) { return vdup_n_u32(w); }
QUENVARO_LANE W load_words(const std::uint32_t* from) { return vld1_u32(from); }
QUENVARO_LANE void store_words(std::uint32_t* to, W w) { vst1_u32(to, w); }
QUENVARO_LANE W words_and(W a, W b) { return vand_u32(a, b); }
QUENVARO_LANE W words_or(W a, W b) { return vorr_u32(a, b); }
QUENVARO_LANE W words_not_first_and(W a, W b) { return vbic_u32(b, a); }  // (not a) and b
template <int Bits>
QUENVARO_LANE W shift_left(W a) { return vshl_n_u32(a, Bits); }
QUENVARO_LANE W at_least_zero(W a)
{
    return vreinterpret_u32_s32(vmax_s32(vreinterpret_s32_u32(a), vdup_n_s32(0)));
}
QUENVARO_LANE W at_most(W a, W b) { return vmin_u32(a, b); }  // unsigned
QUENVARO_LANE bool no_common_bits(W a, W b)
{
    return vget_lane_u64(vreinterpret_u64_u32(vand_u32(a, b)), 0) == 0;
}

// The truncating conversion: the integer part, or -2^31 for a NaN, an
// infinity or anything outside the 32-bit range.  fcvtzs to 64 bits is the
// integer part wherever the 32-bit range holds it (-2^31 - 1 < a < 2^31,
// both bounds exact doubles, a NaN outside), and -2^31 is selected
// elsewhere; the narrowing then keeps every value.
QUENVARO_LANE W truncate(V a)
{
    const M in_range = vandq_u64(vcgtq_f64(a, vdupq_n_f64(-2147483649.0)),
                                 vcltq_f64(a, vdupq_n_f64(2147483648.0)));
    const int64x2_t whole = vbslq_s64(in_range, vcvtq_s64_f64(a), vdupq_n_s64(INT32_MIN));
    return vreinterpret_u32_s32(vmovn_s64(whole));
}

// The copies' words: four to a vector.
struct CopyWords {
    static constexpr int kWords = 4;
    using T = uint32x4_t;
    QUENVARO_LANE static T splat(std::uint32_t w) { return vdupq_n_u32(w); }
    QUENVARO_LANE static T load(const std::uint32_t* from) { return vld1q_u32(from); }
    QUENVARO_LANE static void store(std::uint32_t* to, T v) { vst1q_u32(to, v); }
    // recolour, word by word: old's bits under alpha, painted's elsewhere.
    QUENVARO_LANE static T recolour(T old, T painted, T alpha)
    {
        return vorrq_u32(vandq_u32(old, alpha), vbicq_u32(painted, alpha));
    }
    // Lane j is last[-j]: the words last[-3] .. last[0] turned round (each
    // pair's words swapped, then the pairs).
    QUENVARO_LANE static T load_reversed(const std::uint32_t* last)
    {
        const T swapped = vrev64q_u32(load(last - 3));
        return vextq_u32(swapped, swapped, 2);
    }
};

}  // namespace
}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro

#endif
