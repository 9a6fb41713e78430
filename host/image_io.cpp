// PNG files through libpng's simplified png_image API, and output files that
// appear only when complete.
#include "image_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "options.h"

namespace quenvaro_host {

namespace {

// The png_image format whose bytes in memory are our words: blue, green,
// red, alpha on a little-endian machine, the reverse on a big-endian one.
// libpng reorders the channels either way; the file is always RGBA.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__,
              "words are either little- or big-endian");
constexpr png_uint_32 kWordFormat =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

png_image new_png_image()
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    return image;
}

// The folder part of path ("." when there is none) and the name part.
void split_path(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Creates a new, empty file beside path, named ".NAME.XXXXXX", and returns
// its descriptor (-1 with errno set on failure); temp receives its name.
int create_beside(const std::string& path, std::string& temp)
{
    std::string folder, name;
    split_path(path, folder, name);
    temp = folder + "/." + name + ".XXXXXX";
    return mkstemp(&temp[0]);
}

std::string system_error(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

}  // namespace

Image blank_image(std::uint32_t width, std::uint32_t height, std::uint32_t fill)
{
    Image image;
    image.width = width;
    image.height = height;
    image.words.assign(static_cast<std::size_t>(width) * height, fill);
    return image;
}

bool read_png(const std::string& path, Image& out, std::string& error, std::string& warnings)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = system_error("cannot read " + path, EISDIR);
        return false;
    }
    png_image image = new_png_image();
    // On failure the simplified API frees the image itself.
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read " + path + ": " + image.message;
        return false;
    }
    const std::string problem = image_size_problem(image.width, image.height);
    if (!problem.empty()) {
        png_image_free(&image);
        error = "cannot read " + path + ": " + problem;
        return false;
    }
    image.format = kWordFormat;
    out.width = image.width;
    out.height = image.height;
    out.words.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    // No background: the output keeps its alpha.  Row stride 0: rows of
    // exactly width words, as the module expects.
    if (!png_image_finish_read(&image, nullptr, out.words.data(), 0, nullptr)) {
        error = "cannot read " + path + ": " + image.message;
        return false;
    }
    if (image.warning_or_error & PNG_IMAGE_WARNING)
        warnings += path + ": " + image.message + "\n";
    return true;
}

bool check_output_folder(const std::string& path, std::string& error)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = system_error("cannot write " + path, EISDIR);
        return false;
    }
    std::string temp;
    const int fd = create_beside(path, temp);
    if (fd < 0) {
        error = system_error("cannot write " + path, errno);
        return false;
    }
    close(fd);
    unlink(temp.c_str());
    return true;
}

bool write_png(const std::string& path, const Image& source, std::string& error)
{
    std::string temp;
    const int fd = create_beside(path, temp);
    if (fd < 0) {
        error = system_error("cannot write " + path, errno);
        return false;
    }
    // mkstemp makes the file private; give it the mode a new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = system_error("cannot write " + path, errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    png_image image = new_png_image();
    image.width = source.width;
    image.height = source.height;
    image.format = kWordFormat;
    bool ok = png_image_write_to_stdio(&image, file, 0, source.words.data(), 0, nullptr) != 0;
    if (!ok)
        error = "cannot write " + path + ": " + image.message;
    // Flushed and synced before the rename, so that the name never points
    // at a file whose bytes are still on their way.
    if (ok && (std::fflush(file) != 0 || fsync(fileno(file)) != 0)) {
        error = system_error("cannot write " + path, errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        error = system_error("cannot write " + path, errno);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = system_error("cannot write " + path, errno);
        ok = false;
    }
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

}  // namespace quenvaro_host
