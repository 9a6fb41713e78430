// The host's command line: what to start from, where to write, what to run.
#ifndef QUENVARO_HOST_OPTIONS_H
#define QUENVARO_HOST_OPTIONS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quenvaro_host {

struct Options {
    std::string in_path;                  // empty: a blank canvas
    bool have_size = false;
    std::uint32_t width = 0, height = 0;  // with have_size
    bool have_fill = false;
    std::uint32_t fill = 0xFF000000u;     // 0xAARRGGBB
    std::string out_path;                 // "-": standard output
    // The buffer's byte order (--order): a PixelOrder, its name
    // quenvaro::kOrderNames[order].
    int order = 0;
    bool have_order = false;
    // --paint: Quenvaro.paint with these options instead of a script, each
    // NAME and VALUE as typed (the value's quotes taken off, and whether it
    // had them).
    bool paint = false;
    struct PaintOption {
        std::string name, value;
        bool quoted;
    };
    std::vector<PaintOption> paint_options;
    int script_index = 0;                 // argv index of the script; argc with --paint
};

// usage: no arguments at all, answered with the usage text on stderr.
enum class Command { run, help, version, usage, usage_error };

// Reads argv into options.  Options come before the script (none with
// --paint); everything from the script on belongs to the script.  "--" ends the options, so that the
// next word is the script whatever it starts with.  A value follows its option as the
// next argument or after "=" (--size=320x180).  On usage_error, error says
// why.
Command parse_command_line(int argc, char** argv, Options& options, std::string& error);

// The text of --help, with the folder modules are installed into.
std::string usage_text(const char* install_dir);

}  // namespace quenvaro_host

#endif
