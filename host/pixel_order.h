// The buffer in the byte order a script's host would hand it: the images
// are read and written as words 0xAARRGGBB ("bgra"), and turned into the
// order asked for in between.
#ifndef QUENVARO_HOST_PIXEL_ORDER_H
#define QUENVARO_HOST_PIXEL_ORDER_H

#include "image_io.h"
#include "render/pack_pixel.h"

namespace quenvaro_host {

// Rewrites each word 0xAARRGGBB in place as the same colour and alpha in
// `order`.
void to_order(const Image& image, quenvaro::PixelOrder order);

// The reverse: each word in `order` back to 0xAARRGGBB.
void from_order(const Image& image, quenvaro::PixelOrder order);

}  // namespace quenvaro_host

#endif
