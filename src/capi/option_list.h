// The options of a paint call, listed once.  Every other place reads this
// list: the checks, their messages, the Lua decoder and, through
// quenvaro_option_name and quenvaro_option_choice, the FFI face.  The C
// header's enums and structs are plain C that ffi.cdef reads as it stands,
// so they are spelled out there and held to this list by the static
// asserts in paint_check.cpp.
#ifndef QUENVARO_CAPI_OPTION_LIST_H
#define QUENVARO_CAPI_OPTION_LIST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include <quenvaro.h>

#include "render/gradient_params.h"
#include "render/pack_pixel.h"

namespace quenvaro {

// What an option takes: a whole number in a range (the image's), any
// finite number, one of its choices (a quenvaro_ enum in C, a string in
// Lua), or true or false (a non-zero int32_t in C).  In C a whole number
// that is NaN is unset, and so are the centre's numbers (cx, cy).
enum class Takes { whole, number, choice, boolean };

// One line per option, in the order of quenvaro_option, which is the order
// of the checks: its name (Quenvaro.paint's key and the C struct's field),
// its QUENVARO_OPTION_ NAME, the struct it lives in (image or gradient),
// what it takes, what it does and its default, in words (--help's; for the
// gradient's, quenvaro_gradient_init's, which a test holds them to).  Its
// range is check_paint's.
#define QUENVARO_OPTIONS(OPTION)                                                               \
    OPTION(width, WIDTH, image, whole, "the image's width in pixels, 1 to 2147483647",         \
           "required")                                                                         \
    OPTION(height, HEIGHT, image, whole, "the image's height in pixels, 1 to 2147483647",      \
           "required")                                                                         \
    OPTION(stride, STRIDE, image, whole,                                                       \
           "words from the start of one row to the next, the width to 2147483647", "the width") \
    OPTION(order, ORDER, image, choice, "the bytes of a pixel in memory, lowest address first", \
           "bgra")                                                                             \
    OPTION(x, X, image, whole, "the rectangle's left column, inside the image", "0")           \
    OPTION(y, Y, image, whole, "the rectangle's top row, inside the image", "0")               \
    OPTION(w, W, image, whole, "the rectangle's width in pixels", "to the image's right edge") \
    OPTION(h, H, image, whole, "the rectangle's height in pixels",                             \
           "to the image's bottom edge")                                                       \
    OPTION(shape, SHAPE, gradient, choice,                                                     \
           "straight along the angle, ellipses about the centre, or a turn about it",          \
           "linear")                                                                           \
    OPTION(angle, ANGLE, gradient, number,                                                     \
           "the linear shape's direction and the conic shape's start, in radians, in the "     \
           "image's proportions", "0")                                                         \
    OPTION(scale, SCALE, gradient, number, "cycles of the hue about the centre", "1")          \
    OPTION(ends, ENDS, gradient, choice,                                                       \
           "beyond the ends of the cycle: start again, or hold the end colour", "repeat")      \
    OPTION(reverse, REVERSE, gradient, boolean, "run the cycle the other way round", "false")  \
    OPTION(offset, OFFSET, gradient, number, "moves the hue, in percent of one cycle", "0")    \
    OPTION(softness, SOFTNESS, gradient, number, "percent: 0 smoothstep, 100 straight ramps",  \
           "100")                                                                              \
    OPTION(cyan_shift, CYAN_SHIFT, gradient, number,                                           \
           "moves the cyan point, in fractions of one cycle", "0")                             \
    OPTION(opacity, OPACITY, gradient, whole,                                                  \
           "percent of the gradient laid over the old colours, 0 to 100", "100")               \
    OPTION(cx, CX, gradient, number,                                                           \
           "the radial and conic centre's column, from the rectangle's left edge",             \
           "the middle")                                                                       \
    OPTION(cy, CY, gradient, number,                                                           \
           "the radial and conic centre's row, from the rectangle's top edge", "the middle")

// The choices of "ends", in the order of quenvaro_ends: its name and its
// QUENVARO_ENDS_ NAME.  The orders' and the shapes' are their own lists
// (QUENVARO_PIXEL_ORDERS, QUENVARO_SHAPES).
#define QUENVARO_ENDS(END) \
    END(repeat, REPEAT)    \
    END(saturate, SATURATE)

enum OptionIndex {
#define QUENVARO_OPTION_INDEX(name, NAME, where, takes, what, fallback) option_##name,
    QUENVARO_OPTIONS(QUENVARO_OPTION_INDEX)
#undef QUENVARO_OPTION_INDEX
    kOptionCount
};

constexpr Takes kOptionTakes[kOptionCount] = {
#define QUENVARO_OPTION_TAKES(name, NAME, where, takes, what, fallback) Takes::takes,
    QUENVARO_OPTIONS(QUENVARO_OPTION_TAKES)
#undef QUENVARO_OPTION_TAKES
};

// The options' names, what each does and its default, in words, in the
// order of quenvaro_option.
constexpr const char* kOptionNames[kOptionCount] = {
#define QUENVARO_OPTION_NAME(name, NAME, where, takes, what, fallback) #name,
    QUENVARO_OPTIONS(QUENVARO_OPTION_NAME)
#undef QUENVARO_OPTION_NAME
};
constexpr const char* kOptionWhat[kOptionCount] = {
#define QUENVARO_OPTION_WHAT(name, NAME, where, takes, what, fallback) what,
    QUENVARO_OPTIONS(QUENVARO_OPTION_WHAT)
#undef QUENVARO_OPTION_WHAT
};
constexpr const char* kOptionDefault[kOptionCount] = {
#define QUENVARO_OPTION_DEFAULT(name, NAME, where, takes, what, fallback) fallback,
    QUENVARO_OPTIONS(QUENVARO_OPTION_DEFAULT)
#undef QUENVARO_OPTION_DEFAULT
};

// The names of each choice option's choices, in the order of its enum,
// ended by null.
#define QUENVARO_CHOICE_NAME(name, ...) #name,
constexpr const char* kOrderNames[] = {QUENVARO_PIXEL_ORDERS(QUENVARO_CHOICE_NAME) nullptr};
constexpr const char* kShapeNames[] = {QUENVARO_SHAPES(QUENVARO_CHOICE_NAME) nullptr};
constexpr const char* kEndsNames[] = {QUENVARO_ENDS(QUENVARO_CHOICE_NAME) nullptr};
#undef QUENVARO_CHOICE_NAME

// The names of an option's choices in the order of its enum, ended by null;
// null for an option that is not a choice.
inline const char* const* option_choices(int option)
{
    switch (option) {
    case QUENVARO_OPTION_ORDER: return kOrderNames;
    case QUENVARO_OPTION_SHAPE: return kShapeNames;
    case QUENVARO_OPTION_ENDS: return kEndsNames;
    default: return nullptr;
    }
}

// How many choices an option has: 0 for one that is not a choice.
inline int option_choice_count(int option)
{
    const char* const* choices = option_choices(option);
    int n = 0;
    while (choices != nullptr && choices[n] != nullptr)
        ++n;
    return n;
}

// The choices as a message lists them: "a", "b" or "c", written as
// snprintf writes (at most `size` bytes, the last a NUL).
inline void list_choices(const char* const* choices, char* out, std::size_t size)
{
    std::size_t at = 0;
    for (int i = 0; choices[i] != nullptr && at < size; ++i) {
        const char* sep = i == 0 ? "" : choices[i + 1] != nullptr ? ", " : " or ";
        const int n = std::snprintf(out + at, size - at, "%s\"%s\"", sep, choices[i]);
        if (n < 0)
            return;
        at += static_cast<std::size_t>(n);
    }
}

namespace detail {
// &field where it is a T (const where the field is), else null.
template <class T, class Field>
auto* if_a(Field& field)
{
    using Pointer = std::conditional_t<std::is_const<Field>::value, const T*, T*>;
    if constexpr (std::is_same<std::remove_const_t<Field>, T>::value)
        return static_cast<Pointer>(&field);
    else
        return static_cast<Pointer>(nullptr);
}

// Option o's field when it is a T, else null.
template <class T, class Image, class Gradient>
auto* field_of(Image& image, Gradient& gradient, int o)
{
    switch (o) {
#define QUENVARO_OPTION_FIELD(name, NAME, where, takes, what, fallback) \
    case QUENVARO_OPTION_##NAME:                                        \
        return if_a<T>(where.name);
        QUENVARO_OPTIONS(QUENVARO_OPTION_FIELD)
#undef QUENVARO_OPTION_FIELD
    default:
        return decltype(if_a<T>(image.width)){};  // null
    }
}
}  // namespace detail

// Option o's field when it is a double (a whole number or a number), else
// null.  Image and Gradient are quenvaro_image and quenvaro_gradient, const
// or not.
template <class Image, class Gradient>
auto* number_field(Image& image, Gradient& gradient, int o)
{
    return detail::field_of<double>(image, gradient, o);
}

// Option o's field when it is an int32_t (a choice or true or false), else
// null.
template <class Image, class Gradient>
auto* integer_field(Image& image, Gradient& gradient, int o)
{
    return detail::field_of<std::int32_t>(image, gradient, o);
}

}  // namespace quenvaro

#endif
