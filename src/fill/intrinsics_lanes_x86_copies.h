// The copies' words (CopyWords) of both x86 lanes headers: eight to a
// 256-bit vector, which AVX2 and AVX-512 rows both have.  Included by
// intrinsics_lanes_avx2.h and intrinsics_lanes_avx512.h alone, inside the
// row's namespace.
#ifndef QUENVARO_FILL_INTRINSICS_LANES_X86_COPIES_H
#define QUENVARO_FILL_INTRINSICS_LANES_X86_COPIES_H

// Eight words a vector in both rows: the calls that mostly copy (scale 0,
// angle 0) measured alike with 256 and 512 bits.
struct CopyWords {
    static constexpr int kWords = 8;
    using T = __m256i;
    QUENVARO_LANE static T splat(std::uint32_t w) { return _mm256_set1_epi32(static_cast<int>(w)); }
    QUENVARO_LANE static T load(const std::uint32_t* from)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    QUENVARO_LANE static void store(std::uint32_t* to, T v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    }
    // recolour, word by word: old's bits under alpha, painted's elsewhere.
    QUENVARO_LANE static T recolour(T old, T painted, T alpha)
    {
        return _mm256_or_si256(_mm256_and_si256(old, alpha), _mm256_andnot_si256(alpha, painted));
    }
    // Lane j is last[-j]: the words last[-7] .. last[0] turned round.
    QUENVARO_LANE static T load_reversed(const std::uint32_t* last)
    {
        return _mm256_permutevar8x32_epi32(load(last - 7), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
};

#endif
