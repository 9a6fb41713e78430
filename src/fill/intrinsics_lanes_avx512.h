// The intrinsics kernel's lane operations on AVX-512 (F, DQ, VL, BW): eight
// doubles to a vector, lane masks in mask registers, eight 32-bit words to
// a word vector.  Included by kernel_intrinsics.cpp alone, first;
// QUENVARO_LANE is its functions' attributes.
//
// The same IEEE operations as the AVX2 lanes (intrinsics_lanes_avx2.h):
// vroundscalepd with scale 0 toward minus infinity is floor, and vminpd and
// vmaxpd keep their legacy rule (the second operand when the comparison
// fails).  A blend under a mask register picks whole lanes, as vblendvpd
// does under a mask vector.
#ifndef QUENVARO_FILL_INTRINSICS_LANES_AVX512_H
#define QUENVARO_FILL_INTRINSICS_LANES_AVX512_H

// GCC 12's AVX-512 intrinsics start their results from an undefined
// vector, which its flow analysis reports, once inlined, as (maybe) used
// uninitialized: a false report for every caller of this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <cstdint>

#include "fill/strip_kernel.h"

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {
namespace {

constexpr int kLanes = 8;

using V = __m512d;   // doubles
using M = __mmask8;  // lane masks
using W = __m256i;   // 32-bit words

QUENVARO_LANE V splat(double v) { return _mm512_set1_pd(v); }
QUENVARO_LANE V zero() { return _mm512_setzero_pd(); }
QUENVARO_LANE V load(const double* from) { return _mm512_loadu_pd(from); }
QUENVARO_LANE V add(V a, V b) { return _mm512_add_pd(a, b); }
QUENVARO_LANE V sub(V a, V b) { return _mm512_sub_pd(a, b); }
QUENVARO_LANE V mul(V a, V b) { return _mm512_mul_pd(a, b); }
QUENVARO_LANE V div(V a, V b) { return _mm512_div_pd(a, b); }
QUENVARO_LANE V sqrt(V a) { return _mm512_sqrt_pd(a); }
QUENVARO_LANE V min(V a, V b) { return _mm512_min_pd(a, b); }
QUENVARO_LANE V max(V a, V b) { return _mm512_max_pd(a, b); }
QUENVARO_LANE V floor(V a) { return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
QUENVARO_LANE V magnitude(V a)
{
    return _mm512_and_pd(a, _mm512_castsi512_pd(_mm512_set1_epi64(0x7FFFFFFFFFFFFFFF)));
}

QUENVARO_LANE M less(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }  // false for a NaN
QUENVARO_LANE M at_least(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }  // false for a NaN
QUENVARO_LANE M unordered(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_UNORD_Q); }
QUENVARO_LANE M both(M a, M b) { return static_cast<M>(a & b); }
QUENVARO_LANE M either(M a, M b) { return static_cast<M>(a | b); }
QUENVARO_LANE M differ(M a, M b) { return static_cast<M>(a ^ b); }
QUENVARO_LANE M not_first_and(M a, M b) { return static_cast<M>(~a & b); }  // (not a) and b
QUENVARO_LANE M none_of(M a) { return static_cast<M>(~a); }
QUENVARO_LANE bool any(M m) { return m != 0; }
QUENVARO_LANE bool all(M m) { return m == 0xFF; }

// m ? if_set : if_clear per lane, and m ? v : +0.
QUENVARO_LANE V pick(M m, V if_set, V if_clear) { return _mm512_mask_blend_pd(m, if_clear, if_set); }
QUENVARO_LANE V only(M m, V v) { return _mm512_maskz_mov_pd(m, v); }

// Whether every lane of a has the bits of the same lane of b.
QUENVARO_LANE bool same_bits(V a, V b)
{
    return _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(a), _mm512_castpd_si512(b)) == 0xFF;
}

// The smallest and the largest lane (of lanes that are no NaN), in every
// lane.
QUENVARO_LANE V lowest(V a)
{
    a = _mm512_min_pd(a, _mm512_shuffle_f64x2(a, a, 0x4E));
    a = _mm512_min_pd(a, _mm512_shuffle_f64x2(a, a, 0xB1));
    return _mm512_min_pd(a, _mm512_permute_pd(a, 0x55));
}
QUENVARO_LANE V highest(V a)
{
    a = _mm512_max_pd(a, _mm512_shuffle_f64x2(a, a, 0x4E));
    a = _mm512_max_pd(a, _mm512_shuffle_f64x2(a, a, 0xB1));
    return _mm512_max_pd(a, _mm512_permute_pd(a, 0x55));
}

// The lanes of a mask as bits: lane i is bit i.
QUENVARO_LANE unsigned lane_bits(M m) { return m; }

QUENVARO_LANE W splat_words(std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
QUENVARO_LANE W load_words(const std::uint32_t* from)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}
QUENVARO_LANE void store_words(std::uint32_t* to, W w)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), w);
}
QUENVARO_LANE W words_and(W a, W b) { return _mm256_and_si256(a, b); }
QUENVARO_LANE W words_or(W a, W b) { return _mm256_or_si256(a, b); }
QUENVARO_LANE W words_not_first_and(W a, W b) { return _mm256_andnot_si256(a, b); }  // (not a) and b
template <int Bits>
QUENVARO_LANE W shift_left(W a) { return _mm256_slli_epi32(a, Bits); }
QUENVARO_LANE W at_least_zero(W a) { return _mm256_max_epi32(a, _mm256_setzero_si256()); }
QUENVARO_LANE W at_most(W a, W b) { return _mm256_min_epu32(a, b); }  // unsigned
QUENVARO_LANE bool no_common_bits(W a, W b) { return _mm256_testz_si256(a, b) != 0; }

// The truncating conversion: the integer part, or -2^31 for a NaN, an
// infinity or anything outside the 32-bit range.
QUENVARO_LANE W truncate(V a) { return _mm512_cvttpd_epi32(a); }

#include "fill/intrinsics_lanes_x86_copies.h"

}  // namespace
}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro

#endif
