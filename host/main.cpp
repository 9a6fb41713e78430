// quenvaro-host: a stand-in for the program that embeds Lua and hands its
// scripts the pixels of an image.  Reads a PNG (or makes a blank canvas),
// runs one Lua script on its pixels, writes the result as a PNG.
//
// Caveats:
// - The script gets a measured buffer (a full userdata), so Quenvaro refuses
//   a size larger than the image.  Another native module it loads can still
//   write anywhere.
// - A script that calls os.exit ends the run there: nothing is written and
//   the exit status is 1.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "capi/option_list.h"
#include "image_io.h"
#include "module_path.h"
#include "options.h"
#include "pixel_order.h"
#include "platform.h"
#include "script.h"

namespace {

using namespace quenvaro_host;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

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
    case Command::usage:
        std::fputs(usage_text(QUENVARO_INSTALL_CMOD_DIR).c_str(), stderr);
        return kUsage;
    case Command::version:
        std::puts("quenvaro-host " QUENVARO_VERSION);
        return 0;
    case Command::usage_error:
        std::fprintf(stderr, "quenvaro-host: %s\nTry 'quenvaro-host --help'.\n", error.c_str());
        return kUsage;
    case Command::run:
        break;
    }

    // Opened before any work: a run that cannot write its output fails now.
    // Until it is written, any way out of run() discards it.
    const bool to_stdout = options.out_path == "-";
    struct OpenOutput {
        std::FILE* file = nullptr;
        bool named = false;  // from open_output, not take_standard_output
        ~OpenOutput()
        {
            if (file != nullptr && named)
                discard_output(file);
            else if (file != nullptr)
                std::fclose(file);
        }
    } out;
    if (to_stdout) {
        out.file = take_standard_output();
        if (out.file == nullptr)
            return fail("cannot write the PNG to standard output");
    } else {
        out.file = open_output(options.out_path, error);
        if (out.file == nullptr)
            return fail(error);
        out.named = true;
    }

    // The state owns the pixels, until it goes at the end of run() whatever
    // the script did with them: the image is read into the script's buffer
    // and written from it.
    ScriptState state;
    if (!state.ok())
        return fail("cannot create a Lua state: not enough memory");
    const AllocateWords allocate = [&state](std::uint32_t width, std::uint32_t height) {
        return state.new_buffer(width, height);
    };
    Image image;
    if (options.have_size) {
        if (!blank_image(options.width, options.height, options.fill, allocate, image))
            return fail("not enough memory for the image");
    } else {
        std::string warnings;
        if (!read_png(options.in_path, allocate, image, error, warnings))
            return fail(error);
        if (!warnings.empty())
            std::fprintf(stderr, "quenvaro-host: warning: %s", warnings.c_str());
    }

    const std::vector<std::string> folders = module_folders(own_folder(), QUENVARO_INSTALL_CMOD_DIR);
    const auto order = static_cast<quenvaro::PixelOrder>(options.order);
    to_order(image, order);
    const ScriptRun script{argv, argc, options.script_index, quenvaro::kOrderNames[options.order],
                           options.paint ? &options.paint_options : nullptr, &folders};
    if (!state.run(script, error)) {
        if (state.exited())
            return fail(std::string(argv[options.script_index]) + " called os.exit(" + state.exit_argument() +
                        "): the run ended there and " + (to_stdout ? "no PNG" : options.out_path) +
                        " was not written");
        return fail(error);
    }
    std::fflush(stdout);
    from_order(image, order);

    const char* const what = to_stdout ? "standard output" : options.out_path.c_str();
    if (!write_png_stream(out.file, what, image, error))
        return fail(error);
    std::FILE* const file = out.file;
    out.file = nullptr;  // finished here, whatever the outcome
    if (to_stdout ? std::fclose(file) != 0 : !finish_output(file, options.out_path, error))
        return fail(to_stdout ? "cannot write standard output" : error);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    remove_temporary_file_on_signals();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for the image");
    }
}
