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

namespace quenvaro {

// What an option takes: a whole number in a range (the image's), any
// finite number, one of its choices (a quenvaro_ enum in C, a string in
// Lua), or true or false (a non-zero int32_t in C).
enum class Takes { whole, number, choice, boolean };

// One line per option, in the order of quenvaro_option, which is the order
// of the checks: its name (Quenvaro.paint's key and the C struct's field),
// its QUENVARO_OPTION_ NAME, the struct it lives in (image or gradient)
// and what it takes.  Its range is check_paint's, its default
// GradientOptions' (render/gradient_params.h) or the image's (unset).
#define QUENVARO_OPTIONS(OPTION)                  \
    OPTION(width, WIDTH, image, whole)            \
    OPTION(height, HEIGHT, image, whole)          \
    OPTION(stride, STRIDE, image, whole)          \
    OPTION(order, ORDER, image, choice)           \
    OPTION(x, X, image, whole)                    \
    OPTION(y, Y, image, whole)                    \
    OPTION(w, W, image, whole)                    \
    OPTION(h, H, image, whole)                    \
    OPTION(shape, SHAPE, gradient, choice)        \
    OPTION(angle, ANGLE, gradient, number)        \
    OPTION(scale, SCALE, gradient, number)        \
    OPTION(ends, ENDS, gradient, choice)          \
    OPTION(reverse, REVERSE, gradient, boolean)   \
    OPTION(offset, OFFSET, gradient, number)      \
    OPTION(softness, SOFTNESS, gradient, number)  \
    OPTION(cyan_shift, CYAN_SHIFT, gradient, number)

// The choices of "ends", in the order of quenvaro_ends: its name and its
// QUENVARO_ENDS_ NAME.  The orders' and the shapes' are their own lists
// (QUENVARO_PIXEL_ORDERS, QUENVARO_SHAPES).
#define QUENVARO_ENDS(END) \
    END(repeat, REPEAT)    \
    END(saturate, SATURATE)

enum OptionIndex {
#define QUENVARO_OPTION_INDEX(name, NAME, where, takes) option_##name,
    QUENVARO_OPTIONS(QUENVARO_OPTION_INDEX)
#undef QUENVARO_OPTION_INDEX
    kOptionCount
};

constexpr Takes kOptionTakes[kOptionCount] = {
#define QUENVARO_OPTION_TAKES(name, NAME, where, takes) Takes::takes,
    QUENVARO_OPTIONS(QUENVARO_OPTION_TAKES)
#undef QUENVARO_OPTION_TAKES
};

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
#define QUENVARO_OPTION_NUMBER(name, NAME, where, takes) \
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
#define QUENVARO_OPTION_INTEGER(name, NAME, where, takes) \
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
