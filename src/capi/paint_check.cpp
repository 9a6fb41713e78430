#include "capi/paint_check.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <type_traits>

#include "fill/fill.h"

namespace quenvaro {

// The C header spells the lists out for ffi.cdef; here they are held equal:
// each option's number and its field's type, each choice's number.
#define QUENVARO_OPTION_SAME(name, NAME, where, takes, what, fallback)                                    \
    static_assert(int{QUENVARO_OPTION_##NAME} == int{option_##name}, "quenvaro_option"); \
    static_assert(std::is_same<decltype(quenvaro_##where::name),                           \
                               std::conditional_t<Takes::takes == Takes::whole              \
                                                      || Takes::takes == Takes::number,     \
                                                  double, std::int32_t>>::value,            \
                  "the C field of option " #name);
QUENVARO_OPTIONS(QUENVARO_OPTION_SAME)
#undef QUENVARO_OPTION_SAME

#define QUENVARO_ORDER_SAME(name, NAME, red, green, blue, alpha) \
    static_assert(QUENVARO_ORDER_##NAME == static_cast<int>(PixelOrder::name), "quenvaro_order");
QUENVARO_PIXEL_ORDERS(QUENVARO_ORDER_SAME)
#undef QUENVARO_ORDER_SAME

#define QUENVARO_SHAPE_SAME(name, NAME) \
    static_assert(QUENVARO_SHAPE_##NAME == static_cast<int>(Shape::name), "quenvaro_shape");
QUENVARO_SHAPES(QUENVARO_SHAPE_SAME)
#undef QUENVARO_SHAPE_SAME

enum EndsIndex {
#define QUENVARO_ENDS_INDEX(name, NAME) ends_##name,
    QUENVARO_ENDS(QUENVARO_ENDS_INDEX)
#undef QUENVARO_ENDS_INDEX
};
#define QUENVARO_ENDS_SAME(name, NAME) \
    static_assert(int{QUENVARO_ENDS_##NAME} == int{ends_##name}, "quenvaro_ends");
QUENVARO_ENDS(QUENVARO_ENDS_SAME)
#undef QUENVARO_ENDS_SAME

namespace {

// The largest image side, row stride and rectangle corner: 32-bit loop
// bounds, as QuenvaroLine's.
constexpr double kLargestSide = 2147483647.0;

// Fills `e` with a refusal of option o at value v; returns its status.
int refuse(quenvaro_error& e, int status, int option, double value)
{
    e.status = status;
    e.option = option;
    e.value = value;
    return status;
}

// Snprintf into buffer that tolerates a null buffer of size 0 and returns
// the full length.
template <typename... Args>
std::size_t print(char* buffer, std::size_t size, const char* format, Args... args)
{
    const int n = std::snprintf(buffer, size, format, args...);
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

}  // namespace

int check_paint(const quenvaro_image& image, const quenvaro_gradient& gradient,
                quenvaro_error& e, PaintCall& call)
{
    e = quenvaro_error{};
    e.option = QUENVARO_OPTION_NONE;
    if (image.pixels == nullptr)
        return refuse(e, QUENVARO_ERROR_NULL_PIXELS, QUENVARO_OPTION_NONE, 0);
    if (reinterpret_cast<std::uintptr_t>(image.pixels) % alignof(std::uint32_t) != 0)
        return refuse(e, QUENVARO_ERROR_MISALIGNED, QUENVARO_OPTION_NONE, 0);

    // Each option on its own, kind by kind, each kind in the list's order.
    // A whole number that is NaN is unset, an infinity refused; of the
    // other numbers only the centre's may be unset.
    const auto first_of = [](Takes takes, const auto& refused) {
        for (int o = 0; o < kOptionCount; ++o)
            if (kOptionTakes[o] == takes && refused(o))
                return o;
        return int{QUENVARO_OPTION_NONE};
    };
    const auto number = [&](int o) { return *number_field(image, gradient, o); };
    const auto integer = [&](int o) { return *integer_field(image, gradient, o); };
    int bad = first_of(Takes::whole, [&](int i) { return std::isinf(number(i)); });
    if (bad != QUENVARO_OPTION_NONE)
        return refuse(e, QUENVARO_ERROR_NOT_FINITE, bad, number(bad));
    bad = first_of(Takes::choice,
                 [&](int i) { return integer(i) < 0 || integer(i) >= option_choice_count(i); });
    if (bad != QUENVARO_OPTION_NONE)
        return refuse(e, QUENVARO_ERROR_CHOICE, bad, integer(bad));
    // The centre's NaN is unset: the middle.
    const auto unset = [&](int i) {
        return (i == QUENVARO_OPTION_CX || i == QUENVARO_OPTION_CY) && std::isnan(number(i));
    };
    bad = first_of(Takes::number, [&](int i) { return !std::isfinite(number(i)) && !unset(i); });
    if (bad != QUENVARO_OPTION_NONE)
        return refuse(e, QUENVARO_ERROR_NOT_FINITE, bad, number(bad));

    for (const int o : {int{QUENVARO_OPTION_WIDTH}, int{QUENVARO_OPTION_HEIGHT}})
        if (std::isnan(number(o)))
            return refuse(e, QUENVARO_ERROR_MISSING, o, number(o));

    // The ranges, each from the options checked before it (e's image
    // fields say which, for the message); an unset option takes `absent`.
    std::int64_t got = 0;
    const auto bounded = [&](int o, double lo, double hi, std::int64_t absent) {
        const double v = number(o);
        if (std::isnan(v)) {
            got = absent;
            return true;
        }
        if (!(v >= lo && v <= hi && v == std::floor(v))) {
            e.low = lo;
            e.high = hi;
            refuse(e, QUENVARO_ERROR_RANGE, o, v);
            return false;
        }
        got = static_cast<std::int64_t>(v);  // whole and within 32 bits
        return true;
    };
    if (!bounded(QUENVARO_OPTION_WIDTH, 1, kLargestSide, 0))
        return e.status;
    e.width = got;
    if (!bounded(QUENVARO_OPTION_HEIGHT, 1, kLargestSide, 0))
        return e.status;
    e.height = got;
    if (!bounded(QUENVARO_OPTION_STRIDE, static_cast<double>(e.width), kLargestSide, e.width))
        return e.status;
    e.stride = got;
    if (!bounded(QUENVARO_OPTION_X, 0, static_cast<double>(e.width - 1), 0))
        return e.status;
    e.x = got;
    if (!bounded(QUENVARO_OPTION_Y, 0, static_cast<double>(e.height - 1), 0))
        return e.status;
    e.y = got;
    if (!bounded(QUENVARO_OPTION_W, 1, static_cast<double>(e.width - e.x), e.width - e.x))
        return e.status;
    const std::int64_t w = got;
    if (!bounded(QUENVARO_OPTION_H, 1, static_cast<double>(e.height - e.y), e.height - e.y))
        return e.status;
    const std::int64_t h = got;
    if (!bounded(QUENVARO_OPTION_OPACITY, 0, 100, 100))
        return e.status;
    const std::int64_t opacity = got;

    // The whole image, every row at the full stride.  Both are below 2^31,
    // so the bytes fit in 64 bits.
    const std::uint64_t need =
        static_cast<std::uint64_t>(e.stride) * static_cast<std::uint64_t>(e.height) * 4u;
    if (image.bytes < need) {
        e.have = image.bytes;
        e.need = need;
        return refuse(e, QUENVARO_ERROR_BUFFER_SIZE, QUENVARO_OPTION_NONE, 0);
    }

    // Every value below is within 32 bits, and every choice one of its
    // enum's, by the checks above.
    call.image = ImageRectangle{static_cast<std::uint32_t*>(image.pixels),
                                e.stride,
                                static_cast<PixelOrder>(image.order),
                                static_cast<std::int32_t>(e.x),
                                static_cast<std::int32_t>(e.y),
                                static_cast<std::int32_t>(w),
                                static_cast<std::int32_t>(h)};
    GradientOptions& g = call.gradient;
    g.shape = static_cast<Shape>(gradient.shape);
    g.angle = gradient.angle;
    g.scale = gradient.scale;
    g.repeat = gradient.ends == QUENVARO_ENDS_REPEAT;
    g.reverse = gradient.reverse != 0;
    g.offset = gradient.offset;
    g.softness = gradient.softness;
    g.cyan_shift = gradient.cyan_shift;
    g.opacity = static_cast<int>(opacity);
    g.cx = gradient.cx;
    g.cy = gradient.cy;
    e.status = QUENVARO_OK;
    return QUENVARO_OK;
}

void paint_checked(const PaintCall& call)
{
    fill_gradient(rectangle_params(call.image, call.gradient), rectangle_buffer(call.image));
}

std::size_t format_error(const quenvaro_error& e, const char* got, char* buffer, std::size_t size)
{
    char number[32];
    if (got == nullptr) {
        std::snprintf(number, sizeof number, "%.14g", e.value);
        got = number;
    }
    const char* name =
        e.option >= 0 && e.option < kOptionCount ? kOptionNames[e.option] : "?";
    switch (e.status) {
    case QUENVARO_OK:
        return print(buffer, size, "%s", "no error");
    case QUENVARO_ERROR_NULL_ARGUMENT:
        return print(buffer, size, "%s", "the image is a null pointer");
    case QUENVARO_ERROR_NULL_PIXELS:
        return print(buffer, size, "%s", "the pixels are a null pointer");
    case QUENVARO_ERROR_MISALIGNED:
        return print(buffer, size, "%s", "the pixels are not aligned to 4 bytes");
    case QUENVARO_ERROR_MISSING:
        return print(buffer, size, "option \"%s\" is missing (the image's %s in pixels)", name, name);
    case QUENVARO_ERROR_NOT_FINITE:
        return print(buffer, size, "option \"%s\" must be a finite number (got %s)", name, got);
    case QUENVARO_ERROR_CHOICE: {
        const char* const* choices = option_choices(e.option);
        char listed[96] = "?";
        if (choices != nullptr)
            list_choices(choices, listed, sizeof listed);
        return print(buffer, size, "option \"%s\" must be %s (got %s)", name, listed, got);
    }
    case QUENVARO_ERROR_RANGE: {
        // Where the range comes from, after the range itself.
        char why[128] = "";
        switch (e.option) {
        case QUENVARO_OPTION_STRIDE:
            std::snprintf(why, sizeof why, " (from the width on)");
            break;
        case QUENVARO_OPTION_X:
        case QUENVARO_OPTION_Y:
            std::snprintf(why, sizeof why, " (inside the %" PRId64 "x%" PRId64 " image)", e.width,
                          e.height);
            break;
        case QUENVARO_OPTION_W:
            std::snprintf(why, sizeof why,
                          " (the %" PRId64 "x%" PRId64 " image's width from x = %" PRId64 ")",
                          e.width, e.height, e.x);
            break;
        case QUENVARO_OPTION_H:
            std::snprintf(why, sizeof why,
                          " (the %" PRId64 "x%" PRId64 " image's height from y = %" PRId64 ")",
                          e.width, e.height, e.y);
            break;
        default:
            break;
        }
        return print(buffer, size, "option \"%s\" must be a whole number from %.0f to %.0f%s (got %s)",
                     name, e.low, e.high, why, got);
    }
    case QUENVARO_ERROR_BUFFER_SIZE:
        return print(buffer, size,
                     "pixel buffer of %" PRIu64 " bytes is too small for %" PRId64 "x%" PRId64
                     " pixels at a stride of %" PRId64 " words (%" PRIu64 " bytes)",
                     e.have, e.width, e.height, e.stride, e.need);
    default:
        return print(buffer, size, "unknown error %d", static_cast<int>(e.status));
    }
}

}  // namespace quenvaro
