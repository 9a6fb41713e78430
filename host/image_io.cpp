// How large an image may be, and PNG files read through libpng's ordinary
// API and written through its simplified png_image API.
//
// Reading does not use the simplified API: the system's libpng reads
// interlaced 16-bit files wrong through it (half the pixels of another
// colour, without a warning).
#include "image_io.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <png.h>

#include "platform.h"

namespace quenvaro_host {

namespace {

// The png_image format whose bytes in memory are our words: blue, green,
// red, alpha on a little-endian machine, the reverse on a big-endian one.
// libpng reorders the channels either way; the file is always RGBA.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__,
              "words are either little- or big-endian");
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr png_uint_32 kWordFormat = kLittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

static_assert(kMaxPngSide == PNG_USER_WIDTH_MAX && kMaxPngSide == PNG_USER_HEIGHT_MAX,
              "--size keeps to the limit of libpng's");

png_image new_png_image()
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    return image;
}

std::string system_error(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

// One PNG file being read.  libpng's errors longjmp back to the setjmp of
// the phase that called it: those phases hold no object with a destructor.
struct PngReader {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;     // libpng's message when it failed
    std::string warnings;  // libpng's warnings, one a line

    PngReader() = default;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader()
    {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr)
            std::fclose(file);
    }
};

extern "C" void png_failed(png_structp png, png_const_charp message)
{
    static_cast<PngReader*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

extern "C" void png_warned(png_structp png, png_const_charp message)
{
    PngReader& reader = *static_cast<PngReader*>(png_get_error_ptr(png));
    reader.warnings += message;
    reader.warnings += '\n';
}

// The chunks the conversion reads beside the critical ones and tRNS: the
// colour space, which libpng's gamma handling takes from them.
const png_byte kColourSpaceChunks[] = "cHRM\0gAMA\0iCCP\0sRGB";
constexpr int kColourSpaceChunkCount = 4;

// The most libpng may allocate for one ancillary chunk it keeps, inflated
// or not (an ICC profile).
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;

// Reads the header and sets every conversion to 8-bit words: a palette,
// grey of fewer than 8 bits and tRNS expanded, 16 bits scaled (rounded)
// to 8, grey made RGB, an opaque alpha added where the file has none, the
// channels in the order of a word in memory, and the passes of an
// interlaced file combined.  The samples are taken as sRGB: a file whose
// gAMA says otherwise is converted, one without is taken as it is.
//
// Every other ancillary chunk (text, suggested palettes, Exif, unknown
// chunks) is skipped unread, in small pieces: libpng would allocate what
// such a chunk declares before reading it, gigabytes for a small file.
// The colour space's chunks have fixed sizes, but an ICC profile's,
// inflated, is bounded by libpng's limit for a chunk.
bool read_header(PngReader& r, png_uint_32& width, png_uint_32& height)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kColourSpaceChunks, kColourSpaceChunkCount);
    png_set_chunk_malloc_max(r.png, kMaxChunkBytes);
    png_init_io(r.png, r.file);
    png_read_info(r.png, r.info);
    width = png_get_image_width(r.png, r.info);
    height = png_get_image_height(r.png, r.info);
    png_set_expand(r.png);
    png_set_scale_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_gamma(r.png, PNG_DEFAULT_sRGB, PNG_DEFAULT_sRGB);
    if (kLittleEndian) {
        png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(r.png);
    } else {
        png_set_add_alpha(r.png, 0xFF, PNG_FILLER_BEFORE);
        png_set_swap_alpha(r.png);
    }
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return true;
}

// Reads the pixels into rows, then the rest of the file (its CRCs
// included).
bool read_rows(PngReader& r, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}

}  // namespace

std::string image_size_problem(std::uint64_t width, std::uint64_t height, const std::string& spelt)
{
    // width x height x 4 when it fits in 64 bits; more than any such
    // number when it does not.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const bool counted = height <= kMax / 4 / width;
    const std::uint64_t bytes = counted ? width * height * 4 : kMax;
    if (!counted || bytes > kMaxImageBytes)
        return "an image may take at most " + std::to_string(kMaxImageBytes >> 20) + " MiB (" +
               std::to_string(kMaxImageBytes / 4) + " pixels), and " +
               (spelt.empty() ? std::to_string(width) + "x" + std::to_string(height) : spelt) + " needs " +
               (counted ? "" : "more than ") + std::to_string(bytes) + " bytes";
    if (width > kMaxPngSide || height > kMaxPngSide)
        return "a PNG may be at most " + std::to_string(kMaxPngSide) + " pixels wide and " +
               std::to_string(kMaxPngSide) + " high";
    return {};
}

bool blank_image(std::uint32_t width, std::uint32_t height, std::uint32_t fill,
                 const AllocateWords& allocate, Image& image)
{
    image.words = allocate(width, height);
    if (image.words == nullptr)
        return false;
    image.width = width;
    image.height = height;
    std::fill_n(image.words, static_cast<std::size_t>(width) * height, fill);
    return true;
}

bool read_png(const std::string& path, const AllocateWords& allocate, Image& out, std::string& error,
              std::string& warnings)
{
    if (is_directory(path)) {
        error = system_error("cannot read " + path, EISDIR);
        return false;
    }
    PngReader r;
    r.file = std::fopen(path.c_str(), "rb");
    if (r.file == nullptr) {
        error = system_error("cannot read " + path, errno);
        return false;
    }
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, png_failed, png_warned);
    r.info = r.png != nullptr ? png_create_info_struct(r.png) : nullptr;
    if (r.info == nullptr) {
        error = "cannot read " + path + ": not enough memory";
        return false;
    }
    png_uint_32 width = 0, height = 0;
    const bool have_header = read_header(r, width, height);
    if (!have_header) {
        error = "cannot read " + path + ": " + r.error;
        return false;
    }
    const std::string problem = image_size_problem(width, height);
    if (!problem.empty()) {
        error = "cannot read " + path + ": " + problem;
        return false;
    }
    if (png_get_rowbytes(r.png, r.info) != std::size_t{width} * 4) {
        error = "cannot read " + path + ": libpng gives rows of other than 4 bytes a pixel";
        return false;
    }
    out.words = allocate(width, height);
    if (out.words == nullptr) {
        error = "cannot read " + path + ": not enough memory for the image";
        return false;
    }
    out.width = width;
    out.height = height;
    // Rows of exactly width words, as the module expects.
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(out.words + std::size_t{y} * width);
    if (!read_rows(r, rows.data())) {
        error = "cannot read " + path + ": " + r.error;
        return false;
    }
    for (std::size_t start = 0, end; (end = r.warnings.find('\n', start)) != std::string::npos; start = end + 1)
        warnings += path + ": " + r.warnings.substr(start, end + 1 - start);
    return true;
}

bool write_png_stream(std::FILE* file, const char* what, const Image& source, std::string& error)
{
    png_image image = new_png_image();
    image.width = source.width;
    image.height = source.height;
    image.format = kWordFormat;
    // A write that fails fails in the C library's fwrite, whose errno
    // libpng keeps to itself ("Write Error"): the system's reason, when
    // there is one, says what to fix (a full disk, a closed pipe).
    errno = 0;
    if (!png_image_write_to_stdio(&image, file, 0, source.words, 0, nullptr)) {
        const int err = errno;
        error = std::ferror(file) && err != 0 ? system_error(std::string("cannot write ") + what, err)
                                              : std::string("cannot write ") + what + ": " + image.message;
        return false;
    }
    if (std::fflush(file) != 0) {
        error = system_error(std::string("cannot write ") + what, errno);
        return false;
    }
    return true;
}

}  // namespace quenvaro_host
