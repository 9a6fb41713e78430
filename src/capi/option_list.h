// The options of a paint call, listed once.  Every other place reads this
// list: the checks, their messages, the Lua decoder and, through
// quenvaro_option_name and quenvaro_option_choice, the FFI face.  The C
// header's enums and structs are plain C that ffi.cdef reads as it stands,
// so they are spelled out there and held to this list by the static
// asserts in paint_check.cpp.
#ifndef QUENVARO_CAPI_OPTION_LIST_H
#define QUENVARO_CAPI_OPTION_LIST_H

#include <cstdint>

#include <quenvaro.h>

#include "render/gradient_params.h"
#include "render/pack_pixel.h"

namespace quenvaro {

// What an option takes: a whole number in a range (the image's), any
// finite number, one of its choices (a quenvaro_ enum in C, a string in
// Lua), or true or false (a non-zero int32_t in C).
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
           "straight along the angle, or ellipses about the centre", "linear")                 \
    OPTION(angle, ANGLE, gradient, number,                                                     \
           "the linear shape's direction in radians, in the image's proportions", "0")         \
    OPTION(scale, SCALE, gradient, number, "cycles of the hue about the centre", "1")          \
    OPTION(ends, ENDS, gradient, choice,                                                       \
           "beyond the ends of the cycle: start again, or hold the end colour", "repeat")      \
    OPTION(reverse, REVERSE, gradient, boolean, "run the cycle the other way round", "false")  \
    OPTION(offset, OFFSET, gradient, number, "moves the hue, in percent of one cycle", "0")    \
    OPTION(softness, SOFTNESS, gradient, number, "percent: 0 smoothstep, 100 straight ramps",  \
           "100")                                                                              \
    OPTION(cyan_shift, CYAN_SHIFT, gradient, number,                                           \
           "moves the cyan point, in fractions of one cycle", "0")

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

namespace detail {
inline double* if_number(double& field) { return &field; }
inline double* if_number(std::int32_t&) { return nullptr; }
inline const double* if_number(const double& field) { return &field; }
inline const double* if_number(const std::int32_t&) { return nullptr; }
inline std::int32_t* if_integer(std::int32_t& field) { return &field; }
inline std::int32_t* if_integer(double&) { return nullptr; }
inline const std::int32_t* if_integer(const std::int32_t& field) { return &field; }
inline const std::int32_t* if_integer(const double&) { return nullptr; }
}  // namespace detail

// Option o's field when it is a double (a whole number or a number), else
// null.  Image and Gradient are quenvaro_image and quenvaro_gradient, const
// or not.
template <class Image, class Gradient>
auto number_field(Image& image, Gradient& gradient, int o)
    -> decltype(detail::if_number(image.width))
{
    switch (o) {
#define QUENVARO_OPTION_NUMBER(name, NAME, where, takes, what, fallback) \
    case QUENVARO_OPTION_##NAME:                         \
        return detail::if_number(where.name);
        QUENVARO_OPTIONS(QUENVARO_OPTION_NUMBER)
#undef QUENVARO_OPTION_NUMBER
    default:
        return nullptr;
    }
}

// Option o's field when it is an int32_t (a choice or true or false), else
// null.
template <class Image, class Gradient>
auto integer_field(Image& image, Gradient& gradient, int o)
    -> decltype(detail::if_integer(image.order))
{
    switch (o) {
#define QUENVARO_OPTION_INTEGER(name, NAME, where, takes, what, fallback) \
    case QUENVARO_OPTION_##NAME:                          \
        return detail::if_integer(where.name);
        QUENVARO_OPTIONS(QUENVARO_OPTION_INTEGER)
#undef QUENVARO_OPTION_INTEGER
    default:
        return nullptr;
    }
}

}  // namespace quenvaro

#endif
