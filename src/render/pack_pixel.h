// Storing a colour into a pixel word, in each of the byte orders a buffer
// may keep its pixels in.
#ifndef QUENVARO_RENDER_PACK_PIXEL_H
#define QUENVARO_RENDER_PACK_PIXEL_H

#include <cstdint>
#include <type_traits>

#include "render/hue.h"

namespace quenvaro {

// An order names the four bytes of a pixel as they lie in memory, lowest
// address first: bgra is blue, green, red, alpha.  A word's byte at address
// offset i holds bits 8i..8i+7 on a little-endian machine; the shifts below
// are written for that.  On a big-endian target they would run from the
// other end (offset i at bits 24-8i), and bgra would no longer be the
// 0xAARRGGBB word that QuenvaroLine paints.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "pixel orders are laid out for little-endian words; see pack_pixel.h");

// The orders, one line each: its name (Quenvaro.paint's "order" choice,
// the C interface's QUENVARO_ORDER_ NAME) and the shifts of its red, green,
// blue and alpha bytes in a word.  The first is the default.
#define QUENVARO_PIXEL_ORDERS(ORDER)                                   \
    ORDER(bgra, BGRA, 16, 8, 0, 24) /* the word 0xAARRGGBB: QuenvaroLine's */ \
    ORDER(rgba, RGBA, 0, 8, 16, 24) /* the word 0xAABBGGRR */          \
    ORDER(argb, ARGB, 8, 16, 24, 0) /* the word 0xBBGGRRAA */          \
    ORDER(abgr, ABGR, 24, 16, 8, 0) /* the word 0xRRGGBBAA */

enum class PixelOrder {
#define QUENVARO_ORDER_VALUE(name, NAME, red, green, blue, alpha) name,
    QUENVARO_PIXEL_ORDERS(QUENVARO_ORDER_VALUE)
#undef QUENVARO_ORDER_VALUE
};

// Where each channel's byte lies in a word of that order, as a shift.
struct ChannelShifts {
    unsigned red, green, blue, alpha;
};

constexpr ChannelShifts channel_shifts(PixelOrder order)
{
    switch (order) {
#define QUENVARO_ORDER_SHIFTS(name, NAME, red, green, blue, alpha) \
    case PixelOrder::name:                                         \
        return {red, green, blue, alpha};
        QUENVARO_PIXEL_ORDERS(QUENVARO_ORDER_SHIFTS)
#undef QUENVARO_ORDER_SHIFTS
    }
    return {16, 8, 0, 24};  // not reached: every order is listed
}

// visit(the order as a std::integral_constant): every walk takes its
// instance for a call's byte order here, the order a constant of its body.
template <class Visit>
decltype(auto) with_order(PixelOrder order, Visit&& visit)
{
    switch (order) {
#define QUENVARO_ORDER_CASE(name, NAME, red, green, blue, alpha) \
    case PixelOrder::name:                                       \
        return visit(std::integral_constant<PixelOrder, PixelOrder::name>{});
        QUENVARO_PIXEL_ORDERS(QUENVARO_ORDER_CASE)
#undef QUENVARO_ORDER_CASE
    }
    return visit(std::integral_constant<PixelOrder, PixelOrder::bgra>{});
}

// The colour in the three colour bytes of Order under the pixel's own alpha
// byte.  The channels are already clamped to 0..255, so no two overlap.
template <PixelOrder Order>
inline std::uint32_t pack_pixel(std::uint32_t old_word, Rgb c)
{
    constexpr ChannelShifts s = channel_shifts(Order);
    return (old_word & (0xFFu << s.alpha)) | (static_cast<std::uint32_t>(c.red) << s.red)
           | (static_cast<std::uint32_t>(c.green) << s.green)
           | (static_cast<std::uint32_t>(c.blue) << s.blue);
}

// The alpha bits of a word in an order, the colour of an order's word (as
// pack_pixel would pack it under an alpha of 0), and a word given another
// word's colour under its own alpha: how a fill copies a colour it has
// already painted.  With the order known only when the call runs.
constexpr std::uint32_t alpha_bits(PixelOrder order)
{
    return 0xFFu << channel_shifts(order).alpha;
}

inline std::uint32_t colour_bits(PixelOrder order, Rgb c)
{
    const ChannelShifts s = channel_shifts(order);
    return (static_cast<std::uint32_t>(c.red) << s.red)
           | (static_cast<std::uint32_t>(c.green) << s.green)
           | (static_cast<std::uint32_t>(c.blue) << s.blue);
}

inline std::uint32_t recolour(std::uint32_t word, std::uint32_t painted, std::uint32_t alpha)
{
    return (word & alpha) | (painted & ~alpha);
}

}  // namespace quenvaro

#endif
