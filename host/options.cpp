// The command line read into Options (--size and --fill parsed), and the
// text of --help.
#include "options.h"

#include <limits>
#include <string>

#include "image_io.h"

namespace quenvaro_host {

namespace {

// A decimal number, no sign; false for anything else.  A value beyond 64
// bits reads as 2^64 - 1: far too large for an image either way, and the
// messages show the text.
bool parse_decimal(const std::string& text, std::uint64_t& value)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return true;
}

// WIDTHxHEIGHT, both at least 1 and the canvas within kMaxImageBytes.
bool parse_size(const std::string& text, Options& o, std::string& error)
{
    const std::size_t x = text.find('x');
    std::uint64_t w = 0, h = 0;
    if (x == std::string::npos || !parse_decimal(text.substr(0, x), w) ||
        !parse_decimal(text.substr(x + 1), h)) {
        error = "--size \"" + text + "\": expected WIDTHxHEIGHT, two whole numbers such as 320x180";
        return false;
    }
    if (w == 0 || h == 0) {
        error = "--size " + text + ": width and height must be at least 1";
        return false;
    }
    const std::string problem = image_size_problem(w, h, text);
    if (!problem.empty()) {
        error = "--size " + text + ": " + problem;
        return false;
    }
    o.width = static_cast<std::uint32_t>(w);
    o.height = static_cast<std::uint32_t>(h);
    o.have_size = true;
    return true;
}

// AARRGGBB: exactly eight hexadecimal digits.
bool parse_fill(const std::string& text, Options& o, std::string& error)
{
    std::uint32_t value = 0;
    bool ok = text.size() == 8;
    for (std::size_t i = 0; ok && i < text.size(); ++i) {
        const char c = text[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            ok = false;
        if (ok)
            value = value << 4 | digit;
    }
    if (!ok) {
        error = "--fill \"" + text + "\": expected AARRGGBB, eight hexadecimal digits such as FF000000";
        return false;
    }
    o.fill = value;
    o.have_fill = true;
    return true;
}

}  // namespace

Command parse_command_line(int argc, char** argv, Options& o, std::string& error)
{
    if (argc <= 1)
        return Command::usage;
    bool have_out = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "--help" || word == "-h")
            return Command::help;
        if (word == "--version")
            return Command::version;
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (name != "--in" && name != "--size" && name != "--fill" && name != "--out") {
            error = "unknown option " + name;
            return Command::usage_error;
        }
        if (equals == std::string::npos && i + 1 >= argc) {
            error = name + " needs a value";
            return Command::usage_error;
        }
        const std::string value = equals != std::string::npos ? word.substr(equals + 1) : argv[++i];
        const bool again = (name == "--in" && !o.in_path.empty()) || (name == "--size" && o.have_size) ||
                           (name == "--fill" && o.have_fill) || (name == "--out" && have_out);
        if (again) {
            error = name + " given twice";
            return Command::usage_error;
        }
        if (name == "--in") {
            if (value.empty()) {
                error = "--in needs a file name";
                return Command::usage_error;
            }
            o.in_path = value;
        } else if (name == "--size") {
            if (!parse_size(value, o, error))
                return Command::usage_error;
        } else if (name == "--fill") {
            if (!parse_fill(value, o, error))
                return Command::usage_error;
        } else {
            if (value.empty()) {
                error = "--out needs a file name";
                return Command::usage_error;
            }
            o.out_path = value;
            have_out = true;
        }
    }
    if (!o.in_path.empty() && o.have_size)
        error = "give --in or --size, not both";
    else if (o.in_path.empty() && !o.have_size)
        error = "give --in IN.png or --size WIDTHxHEIGHT";
    else if (o.have_fill && !o.have_size)
        error = "--fill colours a --size canvas; it does not apply to --in";
    else if (!have_out)
        error = "give --out OUT.png";
    else if (i >= argc)
        error = "give the script to run";
    if (!error.empty())
        return Command::usage_error;
    o.script_index = i;
    return Command::run;
}

std::string usage_text(const char* install_dir)
{
    return std::string(
               "Usage: quenvaro-host [--in IN.png | --size WIDTHxHEIGHT] [--fill AARRGGBB]\n"
               "                     --out OUT.png SCRIPT.lua [SCRIPT-ARGS...]\n"
               "       quenvaro-host -h | --help | --version\n"
               "\n"
               "Runs SCRIPT.lua once on one image and writes the result as an 8-bit RGBA PNG.\n"
               "\n"
               "  --in IN.png      start from this PNG (any kind; read as 8-bit RGBA)\n"
               "  --size WxH       start from a blank canvas of W x H pixels instead\n"
               "  --fill AARRGGBB  the canvas colour in hexadecimal (default FF000000, opaque black)\n"
               "  --out OUT.png    where the result goes: written beside it, then renamed into\n"
               "                   place, so a failed or interrupted run leaves an existing\n"
               "                   file as it was (through a symbolic link, the file it\n"
               "                   leads to; its mode kept); a device or FIFO is written\n"
               "                   straight into; - for standard output\n"
               "A value may also follow its option after '=': --size=320x180.  -- ends the\n"
               "options: quenvaro-host --size 8x8 --out out.png -- -x.lua\n"
               "\n"
               "Example:\n"
               "  quenvaro-host --size 320x180 --out out.png examples/linear.lua 45\n"
               "\n"
               "The script runs as a chunk called with three values:\n"
               "    local pixels, width, height = ...\n"
               "pixels is a full userdata of width x height 32-bit words 0xAARRGGBB (blue in\n"
               "the lowest byte), row after row, which Quenvaro measures; arg[0] is the\n"
               "script's name and arg[1], arg[2], ... the SCRIPT-ARGS.  require looks for\n"
               "native modules on LUA_CPATH if it is set, then in lib/lua/5.1 of the\n"
               "prefix whose bin/ holds this program, then in this program's folder,\n"
               "then in\n  ") +
           install_dir +
           "\n"
           "\n"
           "Exit status: 0 when the output was written, 1 when the run failed (os.exit in\n"
           "the script included), 2 for a wrong command line.  At most " +
           std::to_string(kMaxImageBytes / 4) + " pixels.\n";
}

}  // namespace quenvaro_host
