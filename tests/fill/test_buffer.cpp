#include "test_buffer.h"

#include <cstdio>

namespace quenvaro {

std::vector<std::uint32_t> fresh_buffer(Size s, std::int64_t gap)
{
    const bool paints = s.width >= 1 && s.height >= 1;
    const std::size_t n =
        paints ? static_cast<std::size_t>(static_cast<std::int64_t>(s.width) + gap)
                     * static_cast<std::size_t>(s.height)
               : 0;
    std::vector<std::uint32_t> b(n + kGuardWords);
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = fresh_word(i);
    return b;
}

PixelBuffer buffer_of(std::vector<std::uint32_t>& words, const GradientParams& p, std::int64_t gap)
{
    PixelBuffer b = call_buffer(words.data(), p);
    b.stride += gap;
    return b;
}

std::string first_difference(const std::vector<std::uint32_t>& want,
                             const std::vector<std::uint32_t>& got, Size s, std::int64_t gap)
{
    const std::size_t stride = static_cast<std::size_t>((s.width >= 1 ? static_cast<std::int64_t>(s.width) : 1) + gap);
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == got[i])
            continue;
        char text[128];
        if (i + kGuardWords >= want.size())
            std::snprintf(text, sizeof text, "word %zu, past the buffer, written: %08x", i, got[i]);
        else
            std::snprintf(text, sizeof text, "pixel (%zu, %zu): plain %08x, fast %08x", i % stride,
                          i / stride, want[i], got[i]);
        return text;
    }
    return {};
}

}  // namespace quenvaro
