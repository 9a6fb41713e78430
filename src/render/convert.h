// Conversions from double to integer with their range handling written out:
// a bare cast of a NaN, an infinity or an out-of-range value is undefined.
// And the one test of two doubles for the same bits.
#ifndef QUENVARO_RENDER_CONVERT_H
#define QUENVARO_RENDER_CONVERT_H

#include <cstdint>
#include <cstring>

namespace quenvaro {

// Truncation toward zero to a 32-bit signed integer.  NaN, the infinities and
// every value whose integer part lies outside the 32-bit range give -2^31.
inline std::int32_t truncate_to_int32(double v)
{
    // Both limits are exact doubles; the open interval holds exactly the
    // values whose integer part fits.
    if (v > -2147483649.0 && v < 2147483648.0)
        return static_cast<std::int32_t>(v);
    return INT32_MIN;
}

// A channel value truncated toward zero and clamped to 0..255, so that it can
// never spill into a neighbouring channel or the alpha byte.  A NaN paints 0.
// Written as selects so that it vectorises.
inline std::int32_t channel_byte(double v)
{
    v = v >= 1.0 ? v : 0.0;  // also catches NaN; (-1, 1) truncates to 0 anyway
    v = v < 255.0 ? v : 255.0;
    return static_cast<std::int32_t>(v);
}

// Whether two doubles have the same bits: unlike ==, a NaN matches itself
// and +0 does not match -0, as a pixel painted from either would tell.
inline bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace quenvaro

#endif
