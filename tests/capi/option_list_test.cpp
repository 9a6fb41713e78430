// The options' list against what the library does: the defaults --help
// states in words are the ones quenvaro_gradient_init and
// quenvaro_image_init set.
#include <quenvaro.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "capi/option_list.h"

namespace {

using namespace quenvaro;

// An option's value as its default is written in words.
std::string in_words(const quenvaro_image& image, const quenvaro_gradient& gradient, int o)
{
    if (const double* number = number_field(image, gradient, o)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.14g", *number);
        return text;
    }
    const std::int32_t value = *integer_field(image, gradient, o);
    if (kOptionTakes[o] == Takes::boolean)
        return value != 0 ? "true" : "false";
    return option_choices(o)[value];
}

TEST(OptionList, TheDefaultsInWordsAreTheInitialisers)
{
    quenvaro_image image;
    quenvaro_gradient gradient;
    quenvaro_image_init(&image);
    quenvaro_gradient_init(&gradient);
    for (int o = 0; o < kOptionCount; ++o) {
        // The numbers left unset (the image's whole numbers, the centre)
        // have no default of their own, but one taken from the size: their
        // words say where it comes from.
        const double* number = number_field(image, gradient, o);
        if (number != nullptr && *number != *number)
            continue;
        EXPECT_EQ(kOptionDefault[o], in_words(image, gradient, o)) << kOptionNames[o];
    }
}

}  // namespace
