// quenvaro-host: a stand-in for the program that embeds Lua and hands its
// scripts the pixels of an image.  Reads a PNG (or makes a blank canvas),
// runs one Lua script on its pixels, writes the result as a PNG.
//
// Caveats:
// - The script gets a bare address.  A native module it loads can write
//   anywhere; the host trusts it to stay within width x height words.
// - A script that calls os.exit ends the run there, and nothing is written.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <unistd.h>

#include "image_io.h"
#include "options.h"
#include "script.h"

namespace {

using namespace quenvaro_host;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The folder of this executable, where the build puts Quenvaro.so beside
// it; empty if /proc/self/exe cannot be read.
std::string own_folder()
{
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "quenvaro-host: %s\n", message.c_str());
    return kFailed;
}

int run(int argc, char** argv)
{
    Options options;
    std::string error;
    switch (parse_command_line(argc, argv, options, error)) {
    case Command::help:
        std::fputs(usage_text(QUENVARO_INSTALL_CMOD_DIR).c_str(), stdout);
        return 0;
    case Command::version:
        std::puts("quenvaro-host " QUENVARO_VERSION);
        return 0;
    case Command::usage_error:
        std::fprintf(stderr, "quenvaro-host: %s\nTry 'quenvaro-host --help'.\n", error.c_str());
        return kUsage;
    case Command::run:
        break;
    }

    // Before any work: a run that cannot write its output fails now.
    if (!check_output_folder(options.out_path, error))
        return fail(error);

    Image image;
    if (options.have_size) {
        image = blank_image(options.width, options.height, options.fill);
    } else {
        std::string warnings;
        if (!read_png(options.in_path, image, error, warnings))
            return fail(error);
        if (!warnings.empty())
            std::fprintf(stderr, "quenvaro-host: warning: %s", warnings.c_str());
    }

    const std::string module_dirs = module_dirs_path(own_folder(), QUENVARO_INSTALL_CMOD_DIR);
    ScriptRun script{argv, argc, options.script_index, module_dirs.c_str(), &image};
    if (!run_script(script, error))
        return fail(error);
    std::fflush(stdout);

    if (!write_png(options.out_path, image, error))
        return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for the image");
    }
}
