/*
 * Converts an image's pixels in place between 0xAARRGGBB words and another byte order, both
 * directions sharing one loop and differing only in which shifts it reads with and which it writes
 * with.
 */
#include "pixel_order.h"

#include <cstdint>

namespace quenvaro_host {

namespace {

using quenvaro::ChannelShifts;

// Moves each of the four bytes from its place in `from` to its place in `to`.
void reorder(const Image& image, const ChannelShifts& from, const ChannelShifts& to)
{
    // Multiplied in 64 bits, so that a large image's pixel count does not wrap at 32.
    const std::uint64_t count = std::uint64_t{image.width} * image.height;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t w = image.words[i];
        const auto byte = [w](unsigned shift) { return w >> shift & 0xFFu; };
        // Each byte comes from the copy w, not the word being overwritten: where red and blue
        // trade places, 0xFF112233 becomes 0xFF332211.
        image.words[i] = byte(from.red) << to.red | byte(from.green) << to.green
                         | byte(from.blue) << to.blue | byte(from.alpha) << to.alpha;
    }
}

}  // namespace

void to_order(const Image& image, quenvaro::PixelOrder order)
{
    reorder(image, quenvaro::channel_shifts(quenvaro::PixelOrder::bgra), quenvaro::channel_shifts(order));
}

void from_order(const Image& image, quenvaro::PixelOrder order)
{
    // Undoes to_order only when given the same order.
    reorder(image, quenvaro::channel_shifts(order), quenvaro::channel_shifts(quenvaro::PixelOrder::bgra));
}

}  // namespace quenvaro_host
