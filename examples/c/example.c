/* Paints a 4x2 image radially through the C interface and prints its words:
 *   cc example.c $(pkg-config --cflags --libs quenvaro) && ./a.out */
#include <stdio.h>

#include <quenvaro.h>

int main(void)
{
    uint32_t pixels[4 * 2] = {0};
    quenvaro_image image;
    quenvaro_gradient gradient;
    quenvaro_error error;
    int i;

    if (quenvaro_version() != QUENVARO_VERSION_NUMBER) {
        fprintf(stderr, "libquenvaro %d, but quenvaro.h %d\n", quenvaro_version(),
                QUENVARO_VERSION_NUMBER);
        return 1;
    }
    quenvaro_image_init(&image);
    image.pixels = pixels;
    image.bytes = sizeof pixels;
    image.width = 4;
    image.height = 2;
    quenvaro_gradient_init(&gradient);
    gradient.shape = QUENVARO_SHAPE_RADIAL;
    if (quenvaro_paint(&image, &gradient, &error) != QUENVARO_OK) {
        char message[QUENVARO_MESSAGE_SIZE];
        quenvaro_error_message(&error, message, sizeof message);
        fprintf(stderr, "%s: %s\n", quenvaro_status_name(error.status), message);
        return 1;
    }
    for (i = 0; i < 4 * 2; ++i)
        printf("%08X%c", (unsigned)pixels[i], i % 4 == 3 ? '\n' : ' ');
    return 0;
}
