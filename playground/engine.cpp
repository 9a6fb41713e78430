// The playground page's entry into the engine: the C interface's two
// structs filled from plain numbers, which is all a page's script can pass
// to WebAssembly, then quenvaro_paint.  Nothing is checked here: the
// interface checks every number as it does for any host, and its message
// is what the page shows.
#include <emscripten/emscripten.h>
#include <quenvaro.h>

#include <cstddef>
#include <cstdint>

// Paints `pixels` (`bytes` long, the image `width` x `height` in `order`,
// rows packed) in the rectangle x, y, w, h (NaN: the whole image's) with
// the gradient given; opacity, cx and cy NaN are unset (100, the
// rectangle's middle), as in the struct.  Returns a quenvaro_status; a refused call writes its
// message, without "Quenvaro.paint: ", into `message` (`size` bytes).
extern "C" EMSCRIPTEN_KEEPALIVE int playground_paint(void* pixels, double bytes, double width,
                                                     double height, int order, double x, double y,
                                                     double w, double h, int shape, double angle,
                                                     double scale, int ends, int reverse,
                                                     double offset, double softness,
                                                     double cyan_shift, double opacity, double cx,
                                                     double cy, char* message, int size)
{
    quenvaro_image image;
    quenvaro_image_init(&image);
    image.pixels = pixels;
    // The page's buffers are far below 2^53 bytes: the double is exact.
    image.bytes = static_cast<std::uint64_t>(bytes);
    image.width = width;
    image.height = height;
    image.order = order;
    image.x = x;
    image.y = y;
    image.w = w;
    image.h = h;
    quenvaro_gradient gradient;
    quenvaro_gradient_init(&gradient);
    gradient.shape = shape;
    gradient.angle = angle;
    gradient.scale = scale;
    gradient.ends = ends;
    gradient.reverse = reverse;
    gradient.offset = offset;
    gradient.softness = softness;
    gradient.cyan_shift = cyan_shift;
    gradient.opacity = opacity;
    gradient.cx = cx;
    gradient.cy = cy;
    quenvaro_error error;
    const int status = quenvaro_paint(&image, &gradient, &error);
    if (status != QUENVARO_OK && message != nullptr && size > 0)
        quenvaro_error_message(&error, message, static_cast<std::size_t>(size));
    return status;
}
