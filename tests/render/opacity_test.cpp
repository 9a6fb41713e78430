// The opacity's blend against a direct integer model, for every byte
// pair and every opacity.
#include <cstdint>

#include <gtest/gtest.h>

#include "render/opacity.h"

namespace quenvaro {
namespace {

// old + (new - old) * opacity / 100 to the nearest integer, a half away
// from zero: the weighted sum old * (100 - opacity) + new * opacity is
// 100 times the exact result, never negative, and its remainder by 100
// says which way to round.
std::uint32_t model(int old_byte, int new_byte, int opacity)
{
    const int sum = old_byte * (100 - opacity) + new_byte * opacity;
    const int whole = sum / 100, rest = sum % 100;
    const bool up = rest > 50 || (rest == 50 && new_byte > old_byte);
    return static_cast<std::uint32_t>(whole + (up ? 1 : 0));
}

TEST(Opacity, EveryByteAtEveryOpacityRoundsHalfAwayFromZero)
{
    int wrong = 0;
    for (int opacity = 0; opacity <= 100; ++opacity)
        for (int o = 0; o < 256; ++o)
            for (int n = 0; n < 256; ++n)
                if (blend_byte(o, n, opacity) != model(o, n, opacity) && ++wrong <= 5)
                    ADD_FAILURE() << "old " << o << ", new " << n << ", opacity " << opacity
                                  << ": " << blend_byte(o, n, opacity) << ", not "
                                  << model(o, n, opacity);
    EXPECT_EQ(0, wrong);
}

TEST(Opacity, AWordKeepsItsAlphaAndTheEndsAreExact)
{
    const std::uint32_t old_word = 0x80FF1000u, painted = 0x8000F0FFu;
    EXPECT_EQ(painted, blend_word(old_word, painted, 100));
    EXPECT_EQ(old_word, blend_word(old_word, painted, 0));
    // 255 + (0 - 255) / 2 = 127.5 rounds down to 127, 16 + 224 / 2 to
    // 128, 0 + 255 / 2 = 127.5 up to 128; the alpha byte stays.
    EXPECT_EQ(0x807F8080u, blend_word(old_word, painted, 50));
    std::uint32_t row[3] = {old_word, 0u, 0xFFFFFFFFu};
    const std::uint32_t over[3] = {painted, 0x00FFFFFFu, 0xFF000000u};
    blend_words(row, over, 3, 50);
    EXPECT_EQ(0x807F8080u, row[0]);
    EXPECT_EQ(0x00808080u, row[1]);
    EXPECT_EQ(0xFF7F7F7Fu, row[2]);
}

}  // namespace
}  // namespace quenvaro
