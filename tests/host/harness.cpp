#include "harness.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace host_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "quenvaro-host-test.XXXXXX").string();
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

RunResult run_program(const std::vector<std::string>& args, const std::string& cwd, const char* lua_cpath,
                      const WhileRunning& while_running)
{
    ScratchDir capture;
    const std::string out_path = capture / "stdout", err_path = capture / "stderr";

    // Everything the child needs, built before the fork.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LUA_CPATH=", 10) != 0)
            env_strings.emplace_back(*e);
    if (lua_cpath != nullptr)
        env_strings.push_back(std::string("LUA_CPATH=") + lua_cpath);
    std::vector<char*> envp;
    for (std::string& s : env_strings)
        envp.push_back(&s[0]);
    envp.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (while_running)
        while_running(pid);
    int wstatus = 0;
    struct rusage usage {};
    while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
    }
    RunResult r;
    r.max_resident_kib = usage.ru_maxrss;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

RunResult run_host(const std::vector<std::string>& args, const std::string& cwd, const char* lua_cpath,
                   const WhileRunning& while_running)
{
    std::vector<std::string> full{QUENVARO_HOST_EXE};
    full.insert(full.end(), args.begin(), args.end());
    return run_program(full, cwd, lua_cpath, while_running);
}

Picture decode_png(const std::string& path, std::string* error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        if (error != nullptr)
            *error = image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        if (error != nullptr)
            *error = image.message;
        return picture;
    }
    picture.width = image.width;
    picture.height = image.height;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        picture.words.push_back(std::uint32_t{bytes[i + 3]} << 24 | std::uint32_t{bytes[i]} << 16 |
                                std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    return picture;
}

void write_png_buffer(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t format,
                      const void* buffer, const void* colormap, std::uint32_t colormap_entries)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = colormap_entries;
    if (!png_image_write_to_file(&image, path.c_str(), 0, buffer, 0, colormap))
        throw std::runtime_error("writing " + path + ": " + image.message);
}

void write_rgba_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint32_t>& words)
{
    std::vector<unsigned char> bytes;
    for (std::uint32_t w : words) {
        bytes.push_back(static_cast<unsigned char>(w >> 16));
        bytes.push_back(static_cast<unsigned char>(w >> 8));
        bytes.push_back(static_cast<unsigned char>(w));
        bytes.push_back(static_cast<unsigned char>(w >> 24));
    }
    write_png_buffer(path, width, height, PNG_FORMAT_RGBA, bytes.data());
}

PngKind png_kind(const std::string& path)
{
    // Signature (8), IHDR length and type (8), width and height (8), then
    // bit depth and colour type.
    const std::string bytes = read_file(path);
    PngKind kind;
    if (bytes.size() >= 26 && bytes.compare(12, 4, "IHDR") == 0) {
        kind.bit_depth = static_cast<unsigned char>(bytes[24]);
        kind.colour_type = static_cast<unsigned char>(bytes[25]);
    }
    return kind;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::map<std::string, std::string> folder_contents(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).string()] = read_file(entry.path().string());
    return files;
}

std::string hex_words(const std::vector<std::uint32_t>& words)
{
    std::string s;
    char buf[10];
    for (std::uint32_t w : words) {
        std::snprintf(buf, sizeof buf, "%08X ", w);
        s += buf;
    }
    return s;
}

}  // namespace host_test
