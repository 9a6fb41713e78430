// The buffers the path tests paint: words whose four bytes all differ from
// their neighbours', rows packed or further apart than the columns, and
// guard words past the end that no walk may touch; and where two of them
// first differ.
#ifndef QUENVARO_TESTS_FILL_TEST_BUFFER_H
#define QUENVARO_TESTS_FILL_TEST_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fill/pixel_buffer.h"
#include "path_cases.h"

namespace quenvaro {

constexpr std::size_t kGuardWords = 40;

// Word i of a fresh buffer: each of its bytes differs from the same byte of
// the words beside it, so that a word moved, swapped or copied shows.
inline std::uint32_t fresh_word(std::size_t i)
{
    return static_cast<std::uint32_t>(0x5A3C1E07u + i * 0x9E3779B9u);
}

// The words of a buffer of size s whose rows lie `gap` words further apart
// than its columns (none for a size that paints nothing), and the guards.
std::vector<std::uint32_t> fresh_buffer(Size s, std::int64_t gap = 0);

// The call's buffer from `words` on, with rows `gap` words further apart
// than its columns.
PixelBuffer buffer_of(std::vector<std::uint32_t>& words, const GradientParams& p, std::int64_t gap = 0);

// Empty when the two buffers of size s, whose rows lie `gap` words further
// apart than the width, agree; else where they first differ: a pixel, or a
// guard word written.
std::string first_difference(const std::vector<std::uint32_t>& want,
                             const std::vector<std::uint32_t>& got, Size s, std::int64_t gap = 0);

}  // namespace quenvaro

#endif
