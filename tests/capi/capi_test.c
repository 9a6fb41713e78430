/* The C interface from C: every refusal with its status and message, each
 * before any write (guard words around the image), the defaults, the size
 * of a buffer, the status names and the version.  Compiled as C99 with
 * warnings as errors, so that the header is checked as C too.  Prints one
 * line per failure; exits 1 when any failed. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <quenvaro.h>

static int failures = 0;

#define CHECK(cond, name)                                                   \
    do {                                                                    \
        if (!(cond)) {                                                      \
            printf("FAIL %s: %s (line %d)\n", (name), #cond, __LINE__);    \
            ++failures;                                                     \
        }                                                                   \
    } while (0)

/* An 8x4 image (a size that is no multiple of a strip) between guard
   words, every word different so that a write anywhere shows. */
enum { WIDTH = 8, HEIGHT = 4, GUARDS = 8, WORDS = WIDTH * HEIGHT + 2 * GUARDS };
static uint32_t memory[WORDS];

static void fill_pattern(void)
{
    int i;
    for (i = 0; i < WORDS; ++i)
        memory[i] = 0x5A000000u + (uint32_t)i * 0x01020304u;
}

static int untouched(int from, int to)
{
    int i;
    for (i = from; i < to; ++i)
        if (memory[i] != 0x5A000000u + (uint32_t)i * 0x01020304u)
            return 0;
    return 1;
}

static void image_8x4(quenvaro_image *image)
{
    quenvaro_image_init(image);
    image->pixels = memory + GUARDS;
    image->bytes = WIDTH * HEIGHT * 4;
    image->width = WIDTH;
    image->height = HEIGHT;
}

/* One option of either struct set to a value. */
static void set_option(quenvaro_image *image, quenvaro_gradient *gradient, int option, double v)
{
    switch (option) {
    case QUENVARO_OPTION_WIDTH: image->width = v; break;
    case QUENVARO_OPTION_HEIGHT: image->height = v; break;
    case QUENVARO_OPTION_STRIDE: image->stride = v; break;
    case QUENVARO_OPTION_ORDER: image->order = (int32_t)v; break;
    case QUENVARO_OPTION_X: image->x = v; break;
    case QUENVARO_OPTION_Y: image->y = v; break;
    case QUENVARO_OPTION_W: image->w = v; break;
    case QUENVARO_OPTION_H: image->h = v; break;
    case QUENVARO_OPTION_SHAPE: gradient->shape = (int32_t)v; break;
    case QUENVARO_OPTION_ANGLE: gradient->angle = v; break;
    case QUENVARO_OPTION_SCALE: gradient->scale = v; break;
    case QUENVARO_OPTION_ENDS: gradient->ends = (int32_t)v; break;
    case QUENVARO_OPTION_OFFSET: gradient->offset = v; break;
    case QUENVARO_OPTION_SOFTNESS: gradient->softness = v; break;
    case QUENVARO_OPTION_CYAN_SHIFT: gradient->cyan_shift = v; break;
    case QUENVARO_OPTION_OPACITY: gradient->opacity = v; break;
    case QUENVARO_OPTION_CX: gradient->cx = v; break;
    case QUENVARO_OPTION_CY: gradient->cy = v; break;
    default: break;
    }
}

/* The refusals: an option set on the 8x4 image (a second one where the
   range depends on it), the status and Quenvaro.paint's message. */
struct refusal {
    const char *name;
    int option;
    double value;
    int option2;
    double value2;
    int status;
    const char *message;
};

static void check_refusals(void)
{
    const int none = QUENVARO_OPTION_NONE;
    const struct refusal cases[] = {
        {"width unset", QUENVARO_OPTION_WIDTH, NAN, none, 0, QUENVARO_ERROR_MISSING,
         "option \"width\" is missing (the image's width in pixels)"},
        {"height unset", QUENVARO_OPTION_HEIGHT, NAN, none, 0, QUENVARO_ERROR_MISSING,
         "option \"height\" is missing (the image's height in pixels)"},
        {"a fractional width", QUENVARO_OPTION_WIDTH, 7.5, none, 0, QUENVARO_ERROR_RANGE,
         "option \"width\" must be a whole number from 1 to 2147483647 (got 7.5)"},
        {"an infinite width", QUENVARO_OPTION_WIDTH, -INFINITY, none, 0, QUENVARO_ERROR_NOT_FINITE,
         "option \"width\" must be a finite number (got -inf)"},
        {"a width of 2^31", QUENVARO_OPTION_WIDTH, 2147483648.0, none, 0, QUENVARO_ERROR_RANGE,
         "option \"width\" must be a whole number from 1 to 2147483647 (got 2147483648)"},
        {"a height of 0", QUENVARO_OPTION_HEIGHT, 0, none, 0, QUENVARO_ERROR_RANGE,
         "option \"height\" must be a whole number from 1 to 2147483647 (got 0)"},
        {"a stride below the width", QUENVARO_OPTION_STRIDE, 7, none, 0, QUENVARO_ERROR_RANGE,
         "option \"stride\" must be a whole number from 8 to 2147483647 (from the width on) (got 7)"},
        {"an order past the last", QUENVARO_OPTION_ORDER, 4, none, 0, QUENVARO_ERROR_CHOICE,
         "option \"order\" must be \"bgra\", \"rgba\", \"argb\" or \"abgr\" (got 4)"},
        {"a negative order", QUENVARO_OPTION_ORDER, -1, none, 0, QUENVARO_ERROR_CHOICE,
         "option \"order\" must be \"bgra\", \"rgba\", \"argb\" or \"abgr\" (got -1)"},
        {"x past the image", QUENVARO_OPTION_X, 8, none, 0, QUENVARO_ERROR_RANGE,
         "option \"x\" must be a whole number from 0 to 7 (inside the 8x4 image) (got 8)"},
        {"a negative y", QUENVARO_OPTION_Y, -1, none, 0, QUENVARO_ERROR_RANGE,
         "option \"y\" must be a whole number from 0 to 3 (inside the 8x4 image) (got -1)"},
        {"w past the right edge", QUENVARO_OPTION_X, 2, QUENVARO_OPTION_W, 7, QUENVARO_ERROR_RANGE,
         "option \"w\" must be a whole number from 1 to 6 (the 8x4 image's width from x = 2) (got 7)"},
        {"h of 0", QUENVARO_OPTION_Y, 1, QUENVARO_OPTION_H, 0, QUENVARO_ERROR_RANGE,
         "option \"h\" must be a whole number from 1 to 3 (the 8x4 image's height from y = 1) (got 0)"},
        {"an unknown shape", QUENVARO_OPTION_SHAPE, 3, none, 0, QUENVARO_ERROR_CHOICE,
         "option \"shape\" must be \"linear\", \"radial\" or \"conic\" (got 3)"},
        {"unknown ends", QUENVARO_OPTION_ENDS, -1, none, 0, QUENVARO_ERROR_CHOICE,
         "option \"ends\" must be \"repeat\" or \"saturate\" (got -1)"},
        {"an opacity past 100", QUENVARO_OPTION_OPACITY, 100.5, none, 0, QUENVARO_ERROR_RANGE,
         "option \"opacity\" must be a whole number from 0 to 100 (got 100.5)"},
        {"an infinite opacity", QUENVARO_OPTION_OPACITY, -INFINITY, none, 0, QUENVARO_ERROR_NOT_FINITE,
         "option \"opacity\" must be a finite number (got -inf)"},
        {"an infinite centre", QUENVARO_OPTION_CY, INFINITY, none, 0, QUENVARO_ERROR_NOT_FINITE,
         "option \"cy\" must be a finite number (got inf)"},
        {"an infinite angle", QUENVARO_OPTION_ANGLE, INFINITY, none, 0, QUENVARO_ERROR_NOT_FINITE,
         "option \"angle\" must be a finite number (got inf)"},
        {"an infinite scale", QUENVARO_OPTION_SCALE, -INFINITY, none, 0, QUENVARO_ERROR_NOT_FINITE,
         "option \"scale\" must be a finite number (got -inf)"},
        {"an infinite offset", QUENVARO_OPTION_OFFSET, INFINITY, none, 0, QUENVARO_ERROR_NOT_FINITE,
         "option \"offset\" must be a finite number (got inf)"},
        {"an infinite softness", QUENVARO_OPTION_SOFTNESS, INFINITY, none, 0, QUENVARO_ERROR_NOT_FINITE,
         "option \"softness\" must be a finite number (got inf)"},
        {"an infinite cyan shift", QUENVARO_OPTION_CYAN_SHIFT, INFINITY, none, 0,
         QUENVARO_ERROR_NOT_FINITE, "option \"cyan_shift\" must be a finite number (got inf)"},
        {"a NaN angle", QUENVARO_OPTION_ANGLE, NAN, none, 0, QUENVARO_ERROR_NOT_FINITE, NULL},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct refusal *c = &cases[i];
        quenvaro_image image;
        quenvaro_gradient gradient;
        quenvaro_error error;
        char message[QUENVARO_MESSAGE_SIZE];
        size_t length;
        fill_pattern();
        image_8x4(&image);
        quenvaro_gradient_init(&gradient);
        set_option(&image, &gradient, c->option, c->value);
        set_option(&image, &gradient, c->option2, c->value2);
        CHECK(quenvaro_paint(&image, &gradient, &error) == c->status, c->name);
        CHECK(error.status == c->status, c->name);
        CHECK(error.option == (c->option2 != none ? c->option2 : c->option), c->name);
        length = quenvaro_error_message(&error, message, sizeof message);
        CHECK(length == strlen(message), c->name);
        if (c->message != NULL) {
            CHECK(strcmp(message, c->message) == 0, c->name);
            if (strcmp(message, c->message) != 0)
                printf("  got:  %s\n  want: %s\n", message, c->message);
        } else {
            /* the C library's name for a NaN: nan or -nan */
            CHECK(strstr(message, "must be a finite number (got ") != NULL && strstr(message, "nan)") != NULL,
                  c->name);
        }
        CHECK(untouched(0, WORDS), c->name);
    }
}

/* Refusals of the buffer itself, before its options are looked at. */
static void check_buffer_refusals(void)
{
    quenvaro_image image;
    quenvaro_error error;
    char message[QUENVARO_MESSAGE_SIZE];

    fill_pattern();
    image_8x4(&image);
    image.bytes = WIDTH * HEIGHT * 4 - 4;
    CHECK(quenvaro_paint(&image, NULL, &error) == QUENVARO_ERROR_BUFFER_SIZE, "a word short");
    quenvaro_error_message(&error, message, sizeof message);
    CHECK(strcmp(message, "pixel buffer of 124 bytes is too small for 8x4 pixels at a stride of 8 words (128 bytes)") == 0,
          "a word short");

    image_8x4(&image);
    image.stride = 10;
    image.h = 1;
    CHECK(quenvaro_paint(&image, NULL, &error) == QUENVARO_ERROR_BUFFER_SIZE, "the stride's padding counts");
    quenvaro_error_message(&error, message, sizeof message);
    CHECK(strcmp(message, "pixel buffer of 128 bytes is too small for 8x4 pixels at a stride of 10 words (160 bytes)") == 0,
          "the stride's padding counts");

    image_8x4(&image);
    image.pixels = NULL;
    image.width = NAN; /* refused for the pointer first */
    CHECK(quenvaro_paint(&image, NULL, &error) == QUENVARO_ERROR_NULL_PIXELS, "null pixels");
    quenvaro_error_message(&error, message, sizeof message);
    CHECK(strcmp(message, "the pixels are a null pointer") == 0, "null pixels");

    image_8x4(&image);
    image.pixels = (char *)(memory + GUARDS) + 2;
    CHECK(quenvaro_paint(&image, NULL, &error) == QUENVARO_ERROR_MISALIGNED, "misaligned");
    quenvaro_error_message(&error, message, sizeof message);
    CHECK(strcmp(message, "the pixels are not aligned to 4 bytes") == 0, "misaligned");

    CHECK(quenvaro_paint(NULL, NULL, &error) == QUENVARO_ERROR_NULL_ARGUMENT, "no image");
    quenvaro_error_message(&error, message, sizeof message);
    CHECK(strcmp(message, "the image is a null pointer") == 0, "no image");
    CHECK(quenvaro_paint(NULL, NULL, NULL) == QUENVARO_ERROR_NULL_ARGUMENT, "no error struct either");
    CHECK(untouched(0, WORDS), "buffer refusals");
}

/* What a call paints: the defaults for a null gradient, a rectangle and
   nothing beside it, a buffer of exactly its size, a size not known. */
static void check_paints(void)
{
    quenvaro_image image;
    quenvaro_gradient gradient;
    quenvaro_error error;
    uint32_t with_defaults[WORDS];
    int x, y;

    fill_pattern();
    image_8x4(&image);
    quenvaro_gradient_init(&gradient);
    CHECK(quenvaro_paint(&image, &gradient, &error) == QUENVARO_OK, "the defaults");
    CHECK(error.status == QUENVARO_OK, "the defaults");
    CHECK(untouched(0, GUARDS) && untouched(GUARDS + WIDTH * HEIGHT, WORDS), "the guards");
    CHECK(!untouched(GUARDS, GUARDS + 1), "painted");
    memcpy(with_defaults, memory, sizeof memory);

    fill_pattern();
    image.bytes = UINT64_MAX;
    CHECK(quenvaro_paint(&image, NULL, NULL) == QUENVARO_OK, "a null gradient");
    CHECK(memcmp(with_defaults, memory, sizeof memory) == 0, "a null gradient paints the defaults");

    /* The rectangle x 2..6, y 1..2 of the 8x4 image and nothing else. */
    fill_pattern();
    image_8x4(&image);
    image.x = 2;
    image.y = 1;
    image.w = 5;
    image.h = 2;
    gradient.shape = QUENVARO_SHAPE_RADIAL;
    CHECK(quenvaro_paint(&image, &gradient, NULL) == QUENVARO_OK, "a rectangle");
    for (y = 0; y < HEIGHT; ++y)
        for (x = 0; x < WIDTH; ++x) {
            const int at = GUARDS + y * WIDTH + x;
            const int inside = x >= 2 && x < 7 && y >= 1 && y < 3;
            CHECK(untouched(at, at + 1) == !inside, "a rectangle's words alone");
        }
    CHECK(untouched(0, GUARDS) && untouched(GUARDS + WIDTH * HEIGHT, WORDS), "a rectangle's guards");
}

static void check_names_and_version(void)
{
    int s;
    char small[8];
    quenvaro_error error;
    quenvaro_image image;
    CHECK(quenvaro_version() == QUENVARO_VERSION_NUMBER, "the version");
    CHECK(strcmp(quenvaro_status_name(QUENVARO_OK), "QUENVARO_OK") == 0, "names");
    CHECK(strcmp(quenvaro_status_name(QUENVARO_ERROR_BUFFER_SIZE), "QUENVARO_ERROR_BUFFER_SIZE") == 0, "names");
    for (s = QUENVARO_OK; s <= QUENVARO_ERROR_BUFFER_SIZE; ++s)
        CHECK(quenvaro_status_name(s) != NULL && strncmp(quenvaro_status_name(s), "QUENVARO_", 9) == 0, "names");
    CHECK(quenvaro_status_name(QUENVARO_ERROR_BUFFER_SIZE + 1) == NULL, "no name");
    CHECK(quenvaro_status_name(-1) == NULL, "no name");
    /* the options and their choices by their enums' numbers */
    CHECK(strcmp(quenvaro_option_name(QUENVARO_OPTION_WIDTH), "width") == 0, "option names");
    CHECK(strcmp(quenvaro_option_name(QUENVARO_OPTION_CYAN_SHIFT), "cyan_shift") == 0, "option names");
    CHECK(quenvaro_option_name(QUENVARO_OPTION_CY + 1) == NULL, "no option name");
    CHECK(quenvaro_option_name(QUENVARO_OPTION_NONE) == NULL, "no option name");
    CHECK(strcmp(quenvaro_option_choice(QUENVARO_OPTION_ORDER, QUENVARO_ORDER_ABGR), "abgr") == 0, "choices");
    CHECK(strcmp(quenvaro_option_choice(QUENVARO_OPTION_SHAPE, QUENVARO_SHAPE_RADIAL), "radial") == 0, "choices");
    CHECK(strcmp(quenvaro_option_choice(QUENVARO_OPTION_ENDS, QUENVARO_ENDS_SATURATE), "saturate") == 0, "choices");
    CHECK(quenvaro_option_choice(QUENVARO_OPTION_SHAPE, QUENVARO_SHAPE_CONIC + 1) == NULL, "past the last choice");
    CHECK(quenvaro_option_choice(QUENVARO_OPTION_ORDER, -1) == NULL, "no choice");
    CHECK(quenvaro_option_choice(QUENVARO_OPTION_SCALE, 0) == NULL, "not a choice");
    CHECK(quenvaro_option_choice(QUENVARO_OPTION_NONE, 0) == NULL, "not an option");
    /* a message cut to the buffer, its full length returned */
    image_8x4(&image);
    image.x = 8;
    quenvaro_paint(&image, NULL, &error);
    CHECK(quenvaro_error_message(&error, small, sizeof small) ==
              strlen("option \"x\" must be a whole number from 0 to 7 (inside the 8x4 image) (got 8)"),
          "the length");
    CHECK(strcmp(small, "option ") == 0, "cut short");
}

int main(void)
{
    check_refusals();
    check_buffer_refusals();
    check_paints();
    check_names_and_version();
    if (failures != 0) {
        printf("%d failed\n", failures);
        return 1;
    }
    printf("all passed\n");
    return 0;
}
