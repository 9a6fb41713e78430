// A colour laid over the one a word had, at an opacity in percent: each
// byte becomes old + (new - old) * opacity / 100, the quotient rounded half
// away from zero, all in integers, so that every compiler, CPU and platform
// gives the same bytes.  100 gives the new word, 0 the old one.
#ifndef QUENVARO_RENDER_OPACITY_H
#define QUENVARO_RENDER_OPACITY_H

#include <cstdint>

namespace quenvaro {

// One byte: old_byte and new_byte in 0..255, opacity in 0..100.
//
// d = (new - old) * opacity lies in [-25500, 25500].  Its magnitude m is
// rounded to m / 100 half away from zero as floor((m + 50) / 100), formed
// as ((m + 50) * 5243) >> 19: for every n = m + 50 in [0, 43690),
// n * 5243 / 2^19 exceeds n / 100 by n * 12 / (100 * 2^19) < 1/100, which
// is less than the distance from n / 100 up to the next integer (at least
// 1/100), so both have the same floor; n is at most 25550 here, and the
// product below 2^31.  The sign is put back by the two's complement
// identity (q ^ s) - s, s = 0 or -1.  A test holds the whole to the
// direct integer model for every (old, new, opacity).
inline std::uint32_t blend_byte(std::uint32_t old_byte, std::uint32_t new_byte,
                                std::int32_t opacity)
{
    const std::int32_t d =
        (static_cast<std::int32_t>(new_byte) - static_cast<std::int32_t>(old_byte)) * opacity;
    const std::int32_t s = d < 0 ? -1 : 0;
    const std::int32_t m = (d ^ s) - s;
    const std::int32_t q = ((m + 50) * 5243) >> 19;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(old_byte) + ((q ^ s) - s));
}

// A painted word over the old one, byte by byte.  The painted word carries
// the old word's alpha byte, which therefore stays as it was; so the same
// blend serves every byte order.
inline std::uint32_t blend_word(std::uint32_t old_word, std::uint32_t painted,
                                std::int32_t opacity)
{
    std::uint32_t out = 0;
    for (unsigned shift = 0; shift < 32; shift += 8)
        out |= blend_byte((old_word >> shift) & 0xFFu, (painted >> shift) & 0xFFu, opacity)
               << shift;
    return out;
}

// blend_word over n words: to[i] = blend_word(to[i], painted[i]), a loop
// the compiler vectorises for the instruction set it is built for.
inline void blend_words(std::uint32_t* to, const std::uint32_t* painted, std::int32_t n,
                        std::int32_t opacity)
{
    for (std::int32_t i = 0; i < n; ++i)
        to[i] = blend_word(to[i], painted[i], opacity);
}

}  // namespace quenvaro

#endif
