// Images as the module sees them, how large they may be, read from and
// written to PNG files.
#ifndef QUENVARO_HOST_IMAGE_IO_H
#define QUENVARO_HOST_IMAGE_IO_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace quenvaro_host {

// A canvas, or an image read from a file, may take at most this many bytes
// (2^28 pixels of four bytes, e.g. 16384 x 16384).
constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 30;

// A PNG may be at most this many pixels wide and high: libpng's limit
// (PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX), which it keeps when writing
// as when reading.
constexpr std::uint64_t kMaxPngSide = 1000000;

// Empty when width x height pixels fit under kMaxImageBytes and neither
// side exceeds kMaxPngSide, otherwise the reason they do not, which names
// the size as spelt ("WIDTHxHEIGHT" from the numbers when empty: a size
// the user typed is shown as typed, however long its numbers).  Both must
// be at least 1.
std::string image_size_problem(std::uint64_t width, std::uint64_t height, const std::string& spelt = "");

// The pixel buffer handed to scripts: width x height words 0xAARRGGBB (blue
// in bits 0-7, alpha in bits 24-31), row after row with no gap.  The words
// belong to whoever gave them (the script's Lua state): images are read
// into them and written from them, never copied.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t* words = nullptr;
};

// Storage for width x height words, or null when there is not enough
// memory.  The size has passed image_size_problem.
using AllocateWords = std::function<std::uint32_t*(std::uint32_t width, std::uint32_t height)>;

// A width x height image with every word set to fill; false when the words
// cannot be had.  The size must have passed image_size_problem.
bool blank_image(std::uint32_t width, std::uint32_t height, std::uint32_t fill,
                 const AllocateWords& allocate, Image& image);

// Reads any PNG (any bit depth and colour type, interlaced or not) as 8-bit
// RGBA words into storage from allocate.  On failure
// returns false and says why in error; warnings from libpng go to warnings,
// one per line.
bool read_png(const std::string& path, const AllocateWords& allocate, Image& image,
              std::string& error, std::string& warnings);

// Writes the image as an 8-bit RGBA PNG, alpha bytes as they are, to an
// open stream (from open_output or take_standard_output in platform.h);
// what says where, for the message.
bool write_png_stream(std::FILE* file, const char* what, const Image& image, std::string& error);

}  // namespace quenvaro_host

#endif
