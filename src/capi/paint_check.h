// The checks of a paint call and their messages, in one place for every
// face: the C function quenvaro_paint, Quenvaro.paint (which decodes its
// options table into the same structs) and, through the C function, the
// LuaJIT FFI face.
#ifndef QUENVARO_CAPI_PAINT_CHECK_H
#define QUENVARO_CAPI_PAINT_CHECK_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <quenvaro.h>

#include "capi/option_list.h"
#include "fill/pixel_buffer.h"
#include "render/gradient_params.h"

namespace quenvaro {

// A paint call once checked, typed: the rectangle lies inside the image and
// the stride is at least its width.
struct PaintCall {
    ImageRectangle image;
    GradientOptions gradient;
};
// Alive in the Lua binding while it may raise: luaL_error longjmps over it
// under PUC Lua, so it must have no destructor to skip.
static_assert(std::is_trivially_destructible<PaintCall>::value,
              "a paint call must be safe to longjmp over");

// Checks the image and the gradient in the order the README's table of
// errors lists them: the pointers, then each option on its own (finite,
// one of the choices), then width and height present, then the ranges of
// the size, stride and rectangle, each against those before it, then the
// buffer's size.  Fills `call` and returns QUENVARO_OK, or fills `error`
// and returns its status; writes no pixel either way.
int check_paint(const quenvaro_image& image, const quenvaro_gradient& gradient,
                quenvaro_error& error, PaintCall& call);

// Paints a call that check_paint accepted, in the image's byte order,
// keeping each word's alpha byte: the one fill of every face but
// QuenvaroLine.
void paint_checked(const PaintCall& call);

// The message of an error, as snprintf writes it; returns its length.
// `got`, when not null, is how the value is shown (the Lua faces pass
// Lua's own rendering of it); otherwise it is written as Lua 5.1 writes a
// number ("%.14g").
std::size_t format_error(const quenvaro_error& error, const char* got, char* buffer,
                         std::size_t size);

}  // namespace quenvaro

#endif
