// The intrinsics kernel's lane operations on AVX2: four doubles to a
// vector, lane masks as vectors of all-ones or all-zero lanes, four 32-bit
// words to a word vector.  Included by kernel_intrinsics.cpp alone, first;
// QUENVARO_LANE is its functions' attributes.
//
// Each operation is the IEEE operation of the scalar expression it stands
// for: vaddpd, vmulpd, vdivpd and vsqrtpd round exactly as the scalar ones;
// vroundpd toward minus infinity is floor, the sign of zero and NaN
// included; vminpd and vmaxpd give their second operand when the
// comparison fails, a NaN included.
#ifndef QUENVARO_FILL_INTRINSICS_LANES_AVX2_H
#define QUENVARO_FILL_INTRINSICS_LANES_AVX2_H

#include <immintrin.h>

#include <cstdint>

#include "fill/strip_kernel.h"

#if !defined(QUENVARO_KERNEL_ISA) && !defined(__AVX2__)
#error "the AVX2 lanes need AVX2: a target attribute, or a machine that has it"
#endif

namespace quenvaro {
namespace QUENVARO_KERNEL_ROW {
namespace {

constexpr int kLanes = 4;

using V = __m256d;  // doubles
using M = __m256d;  // lane masks
using W = __m128i;  // 32-bit words

QUENVARO_LANE V splat(double v) { return _mm256_set1_pd(v); }
QUENVARO_LANE V zero() { return _mm256_setzero_pd(); }
QUENVARO_LANE V load(const double* from) { return _mm256_loadu_pd(from); }
QUENVARO_LANE V add(V a, V b) { return _mm256_add_pd(a, b); }
QUENVARO_LANE V sub(V a, V b) { return _mm256_sub_pd(a, b); }
QUENVARO_LANE V mul(V a, V b) { return _mm256_mul_pd(a, b); }
QUENVARO_LANE V div(V a, V b) { return _mm256_div_pd(a, b); }
QUENVARO_LANE V sqrt(V a) { return _mm256_sqrt_pd(a); }
QUENVARO_LANE V min(V a, V b) { return _mm256_min_pd(a, b); }
QUENVARO_LANE V max(V a, V b) { return _mm256_max_pd(a, b); }
QUENVARO_LANE V floor(V a) { return _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
QUENVARO_LANE V magnitude(V a)
{
    return _mm256_and_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF)));
}

QUENVARO_LANE M less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }  // false for a NaN
QUENVARO_LANE M at_least(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }  // false for a NaN
QUENVARO_LANE M unordered(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_UNORD_Q); }
QUENVARO_LANE M both(M a, M b) { return _mm256_and_pd(a, b); }
QUENVARO_LANE M either(M a, M b) { return _mm256_or_pd(a, b); }
QUENVARO_LANE M differ(M a, M b) { return _mm256_xor_pd(a, b); }
QUENVARO_LANE M not_first_and(M a, M b) { return _mm256_andnot_pd(a, b); }  // (not a) and b
QUENVARO_LANE M none_of(M a) { return _mm256_andnot_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))); }
QUENVARO_LANE bool any(M m) { return _mm256_movemask_pd(m) != 0; }
QUENVARO_LANE bool all(M m) { return _mm256_movemask_pd(m) == 0xF; }

// m ? if_set : if_clear per lane, and m ? v : +0.
QUENVARO_LANE V pick(M m, V if_set, V if_clear) { return _mm256_blendv_pd(if_clear, if_set, m); }
QUENVARO_LANE V only(M m, V v) { return _mm256_and_pd(m, v); }

// Whether every lane of a has the bits of the same lane of b.
QUENVARO_LANE bool same_bits(V a, V b)
{
    const __m256i equal = _mm256_cmpeq_epi64(_mm256_castpd_si256(a), _mm256_castpd_si256(b));
    return _mm256_movemask_epi8(equal) == -1;
}

// The smallest and the largest lane (of lanes that are no NaN), in every
// lane.
QUENVARO_LANE V lowest(V a)
{
    a = _mm256_min_pd(a, _mm256_permute2f128_pd(a, a, 0x01));
    return _mm256_min_pd(a, _mm256_permute_pd(a, 0x5));
}
QUENVARO_LANE V highest(V a)
{
    a = _mm256_max_pd(a, _mm256_permute2f128_pd(a, a, 0x01));
    return _mm256_max_pd(a, _mm256_permute_pd(a, 0x5));
}

// The lanes of a mask as bits: lane i is bit i.
QUENVARO_LANE unsigned lane_bits(M m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }

QUENVARO_LANE W splat_words(std::uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
QUENVARO_LANE W load_words(const std::uint32_t* from)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
}
QUENVARO_LANE void store_words(std::uint32_t* to, W w)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), w);
}
QUENVARO_LANE W words_and(W a, W b) { return _mm_and_si128(a, b); }
QUENVARO_LANE W words_or(W a, W b) { return _mm_or_si128(a, b); }
QUENVARO_LANE W words_not_first_and(W a, W b) { return _mm_andnot_si128(a, b); }  // (not a) and b
template <int Bits>
QUENVARO_LANE W shift_left(W a) { return _mm_slli_epi32(a, Bits); }
QUENVARO_LANE W at_least_zero(W a) { return _mm_max_epi32(a, _mm_setzero_si128()); }
QUENVARO_LANE W at_most(W a, W b) { return _mm_min_epu32(a, b); }  // unsigned
QUENVARO_LANE bool no_common_bits(W a, W b) { return _mm_testz_si128(a, b) != 0; }

// The truncating conversion: the integer part, or -2^31 for a NaN, an
// infinity or anything outside the 32-bit range.
QUENVARO_LANE W truncate(V a) { return _mm256_cvttpd_epi32(a); }

#include "fill/intrinsics_lanes_x86_copies.h"

}  // namespace
}  // namespace QUENVARO_KERNEL_ROW
}  // namespace quenvaro

#endif
