// What the host tests share: a scratch folder, a child run of the host, and
// PNG files decoded and written with libpng.
#ifndef QUENVARO_TESTS_HOST_HARNESS_H
#define QUENVARO_TESTS_HOST_HARNESS_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace host_test {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int status = -1;  // exit status, or -1 if the child did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;  // what it printed on stdout
    std::string err;  // and on stderr
    long max_resident_kib = 0;  // the most memory it held at once
};

// Called with the child's process id while it runs, before it is waited for.
using WhileRunning = std::function<void(int pid)>;

// Runs the host with args in folder cwd.  LUA_CPATH is unset in the child
// unless lua_cpath is given.
RunResult run_host(const std::vector<std::string>& args, const std::string& cwd,
                   const char* lua_cpath = nullptr, const WhileRunning& while_running = nullptr);

// Runs any program the same way (the path of the program is args[0]).
RunResult run_program(const std::vector<std::string>& args, const std::string& cwd,
                      const char* lua_cpath = nullptr, const WhileRunning& while_running = nullptr);

// A decoded PNG as words 0xAARRGGBB, assembled here from libpng's RGBA
// bytes, independently of the host's own byte order.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> words;
};

// Decodes a PNG; on failure the picture is empty and error says why.
Picture decode_png(const std::string& path, std::string* error = nullptr);

// Writes words 0xAARRGGBB as an 8-bit RGBA PNG.
void write_rgba_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint32_t>& words);

// Writes libpng's simplified-API buffer as it is, in the given png_image
// format, with an optional colour map.
void write_png_buffer(const std::string& path, std::uint32_t width, std::uint32_t height,
                      std::uint32_t format, const void* buffer, const void* colormap = nullptr,
                      std::uint32_t colormap_entries = 0);

// Bit depth and colour type from a PNG's header chunk.
struct PngKind {
    int bit_depth = 0;
    int colour_type = -1;
};
PngKind png_kind(const std::string& path);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Every regular file under a folder, by path relative to it, with its bytes.
std::map<std::string, std::string> folder_contents(const std::string& dir);

// Words as a string of "AARRGGBB" groups, for readable failures.
std::string hex_words(const std::vector<std::uint32_t>& words);

}  // namespace host_test

#endif
