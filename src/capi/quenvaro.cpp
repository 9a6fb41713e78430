// The C interface (quenvaro.h): the checks and messages of
// capi/paint_check.h, then the one fill every face paints through.
#include <quenvaro.h>

#include <cstdint>
#include <limits>

#include "capi/paint_check.h"
#include "export.h"

namespace {

constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

}  // namespace

QUENVARO_EXPORT void quenvaro_image_init(quenvaro_image* image)
{
    *image = quenvaro_image{};
    image->pixels = nullptr;
    image->bytes = UINT64_MAX;
    image->width = image->height = image->stride = kUnset;
    image->order = QUENVARO_ORDER_BGRA;
    image->x = image->y = image->w = image->h = kUnset;
}

QUENVARO_EXPORT void quenvaro_gradient_init(quenvaro_gradient* gradient)
{
    const quenvaro::GradientOptions defaults{};
    *gradient = quenvaro_gradient{};
    gradient->shape = static_cast<std::int32_t>(defaults.shape);
    gradient->angle = defaults.angle;
    gradient->scale = defaults.scale;
    gradient->ends = defaults.repeat ? QUENVARO_ENDS_REPEAT : QUENVARO_ENDS_SATURATE;
    gradient->reverse = defaults.reverse ? 1 : 0;
    gradient->offset = defaults.offset;
    gradient->softness = defaults.softness;
    gradient->cyan_shift = defaults.cyan_shift;
    gradient->opacity = defaults.opacity;
    gradient->cx = defaults.cx;
    gradient->cy = defaults.cy;
}

QUENVARO_EXPORT int quenvaro_paint(const quenvaro_image* image, const quenvaro_gradient* gradient,
                                   quenvaro_error* error)
{
    quenvaro_error ignored;
    quenvaro_error& e = error != nullptr ? *error : ignored;
    if (image == nullptr) {
        e = quenvaro_error{};
        e.status = QUENVARO_ERROR_NULL_ARGUMENT;
        e.option = QUENVARO_OPTION_NONE;
        return e.status;
    }
    quenvaro_gradient defaults;
    if (gradient == nullptr) {
        quenvaro_gradient_init(&defaults);
        gradient = &defaults;
    }
    quenvaro::PaintCall call;
    const int status = quenvaro::check_paint(*image, *gradient, e, call);
    if (status != QUENVARO_OK)
        return status;
    quenvaro::paint_checked(call);
    return QUENVARO_OK;
}

QUENVARO_EXPORT size_t quenvaro_error_message(const quenvaro_error* error, char* buffer, size_t size)
{
    if (error == nullptr) {
        quenvaro_error none{};
        return quenvaro::format_error(none, nullptr, buffer, size);
    }
    return quenvaro::format_error(*error, nullptr, buffer, size);
}

QUENVARO_EXPORT const char* quenvaro_status_name(int status)
{
    switch (status) {
    case QUENVARO_OK: return "QUENVARO_OK";
    case QUENVARO_ERROR_NULL_ARGUMENT: return "QUENVARO_ERROR_NULL_ARGUMENT";
    case QUENVARO_ERROR_NULL_PIXELS: return "QUENVARO_ERROR_NULL_PIXELS";
    case QUENVARO_ERROR_MISALIGNED: return "QUENVARO_ERROR_MISALIGNED";
    case QUENVARO_ERROR_MISSING: return "QUENVARO_ERROR_MISSING";
    case QUENVARO_ERROR_NOT_FINITE: return "QUENVARO_ERROR_NOT_FINITE";
    case QUENVARO_ERROR_RANGE: return "QUENVARO_ERROR_RANGE";
    case QUENVARO_ERROR_CHOICE: return "QUENVARO_ERROR_CHOICE";
    case QUENVARO_ERROR_BUFFER_SIZE: return "QUENVARO_ERROR_BUFFER_SIZE";
    default: return nullptr;
    }
}

QUENVARO_EXPORT const char* quenvaro_option_name(int option)
{
    return option >= 0 && option < quenvaro::kOptionCount ? quenvaro::kOptionNames[option]
                                                          : nullptr;
}

QUENVARO_EXPORT const char* quenvaro_option_choice(int option, int index)
{
    return index >= 0 && index < quenvaro::option_choice_count(option)
               ? quenvaro::option_choices(option)[index]
               : nullptr;
}

QUENVARO_EXPORT int quenvaro_version(void)
{
    return QUENVARO_VERSION_NUMBER;
}
