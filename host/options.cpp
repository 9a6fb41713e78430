// The command line read into Options (--size and --fill parsed), and the
// text of --help.
#include "options.h"

#include <limits>
#include <string>

#include "capi/option_list.h"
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

// The choices of an option as --help and the messages list them: "a", "b"
// or "c".
std::string listed(const char* const* choices)
{
    char text[256];
    quenvaro::list_choices(choices, text, sizeof text);
    return text;
}

// One of the byte orders' names.
bool parse_order(const std::string& text, Options& o, std::string& error)
{
    for (int i = 0; quenvaro::kOrderNames[i] != nullptr; ++i)
        if (text == quenvaro::kOrderNames[i]) {
            o.order = i;
            o.have_order = true;
            return true;
        }
    error = "--order \"" + text + "\": expected " + listed(quenvaro::kOrderNames);
    return false;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// NAME=VALUE pairs separated by commas, spaces around each allowed; empty
// for none.  A value in matching quotes ('...' or "...") is taken as the
// text between them.  Whether each name is an option and each value what
// it takes is Quenvaro.paint's to say.
bool parse_paint(const std::string& text, Options& o, std::string& error)
{
    o.paint = true;
    if (trimmed(text).empty())
        return true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string pair = trimmed(text.substr(start, comma == std::string::npos ? std::string::npos
                                                                                          : comma - start));
        const std::size_t equals = pair.find('=');
        const std::string name = equals == std::string::npos ? "" : trimmed(pair.substr(0, equals));
        if (name.empty()) {
            error = "--paint \"" + pair + "\": expected NAME=VALUE pairs separated by commas, such as "
                    "'shape=radial, scale=2'";
            return false;
        }
        for (const Options::PaintOption& earlier : o.paint_options)
            if (earlier.name == name) {
                error = "--paint: " + name + " given twice";
                return false;
            }
        std::string value = trimmed(pair.substr(equals + 1));
        const bool quoted = value.size() >= 2 && (value[0] == '"' || value[0] == '\'')
                            && value.back() == value[0];
        if (quoted)
            value = value.substr(1, value.size() - 2);
        o.paint_options.push_back(Options::PaintOption{name, value, quoted});
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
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
        if (name != "--in" && name != "--size" && name != "--fill" && name != "--out" && name != "--order"
            && name != "--paint") {
            error = "unknown option " + name;
            return Command::usage_error;
        }
        if (equals == std::string::npos && i + 1 >= argc) {
            error = name + " needs a value";
            return Command::usage_error;
        }
        const std::string value = equals != std::string::npos ? word.substr(equals + 1) : argv[++i];
        const bool again = (name == "--in" && !o.in_path.empty()) || (name == "--size" && o.have_size) ||
                           (name == "--fill" && o.have_fill) || (name == "--out" && have_out) ||
                           (name == "--order" && o.have_order) || (name == "--paint" && o.paint);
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
        } else if (name == "--order") {
            if (!parse_order(value, o, error))
                return Command::usage_error;
        } else if (name == "--paint") {
            if (!parse_paint(value, o, error))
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
    else if (o.paint && i < argc)
        error = std::string("--paint paints without a script: give one or the other (got ") + argv[i] + ")";
    else if (!o.paint && i >= argc)
        error = "give the script to run, or --paint OPTIONS";
    if (!error.empty())
        return Command::usage_error;
    o.script_index = i;
    return Command::run;
}

// Text wrapped at word boundaries to lines of at most 79 columns, each but
// the first indented by `indent` columns, the first starting at `column`.
std::string wrapped(const std::string& text, std::size_t column, std::size_t indent)
{
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (column > indent && column + 1 + word.size() > 79) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        start = end + 1;
    }
    return out;
}

// Quenvaro.paint's options, a line or two each: its name, what it does,
// what it takes, its default.
std::string paint_options_text()
{
    constexpr std::size_t kIndent = 14;
    std::string text;
    for (int o = 0; o < quenvaro::kOptionCount; ++o) {
        std::string about = quenvaro::kOptionWhat[o];
        const char* const* choices = quenvaro::option_choices(o);
        if (choices != nullptr)
            about += ": " + listed(choices);
        else if (quenvaro::kOptionTakes[o] == quenvaro::Takes::boolean)
            about += ": true or false";
        const std::string fallback = quenvaro::kOptionDefault[o];
        if (fallback == "required")
            about += " (required)";
        else if (choices != nullptr)
            about += " (default \"" + fallback + "\")";
        else
            about += " (default " + fallback + ")";
        std::string name = "  " + std::string(quenvaro::kOptionNames[o]);
        name.resize(kIndent, ' ');
        text += name + wrapped(about, kIndent, kIndent) + "\n";
    }
    return text;
}

std::string usage_text(const char* install_dir)
{
    return std::string(
               "Usage: quenvaro-host [--in IN.png | --size WIDTHxHEIGHT] [--fill AARRGGBB]\n"
               "                     [--order ORDER] --out OUT.png SCRIPT.lua [SCRIPT-ARGS...]\n"
               "       quenvaro-host [--in IN.png | --size WIDTHxHEIGHT] [--fill AARRGGBB]\n"
               "                     [--order ORDER] --out OUT.png --paint OPTIONS\n"
               "       quenvaro-host -h | --help | --version\n"
               "\n"
               "Runs SCRIPT.lua once on one image, or paints it with Quenvaro.paint's\n"
               "OPTIONS, and writes the result as an 8-bit RGBA PNG.\n"
               "\n"
               "  --in IN.png      start from this PNG (any kind; read as 8-bit RGBA)\n"
               "  --size WxH       start from a blank canvas of W x H pixels instead\n"
               "  --fill AARRGGBB  the canvas colour in hexadecimal (default FF000000, opaque black)\n"
               "  --order ORDER    the buffer's byte order, as the host you paint for has it:\n"
               "                   " + listed(quenvaro::kOrderNames) + " (default bgra); the PNG is\n"
               "                   read into it and written from it\n"
               "  --paint OPTIONS  paint with Quenvaro.paint instead of running a script:\n"
               "                   NAME=VALUE pairs separated by commas, such as\n"
               "                   --paint 'shape=radial, scale=2'; width, height and order are\n"
               "                   the image's unless given\n"
               "  --out OUT.png    where the result goes: written beside it, then renamed into\n"
               "                   place, so a failed or interrupted run leaves an existing\n"
               "                   file as it was (through a symbolic link, the file it\n"
               "                   leads to; its mode kept); a device or FIFO is written\n"
               "                   straight into; - for standard output\n"
               "A value may also follow its option after '=': --size=320x180.  -- ends the\n"
               "options: quenvaro-host --size 8x8 --out out.png -- -x.lua\n"
               "\n"
               "Examples:\n"
               "  quenvaro-host --size 320x180 --out out.png examples/linear.lua 45\n"
               "  quenvaro-host --size 320x180 --out out.png --paint 'shape=radial, scale=2'\n"
               "\n"
               "Quenvaro.paint's options (a VALUE is a number, true, false or a name):\n") +
           paint_options_text() +
           "\n"
           "The script runs as a chunk called with four values:\n"
           "    local pixels, width, height, order = ...\n"
           "pixels is a full userdata of width x height 32-bit words, row after row, in\n"
           "the byte order named by order (\"bgra\", the words 0xAARRGGBB with blue in the\n"
           "lowest byte, unless --order says otherwise), which Quenvaro measures; arg[0]\n"
           "is the script's name and arg[1], arg[2], ... the SCRIPT-ARGS.  require looks\n"
           "for native modules on LUA_CPATH if it is set, then in lib/lua/5.1 of the\n"
           "prefix whose bin/ holds this program, then in this program's folder,\n"
           "then in\n  " +
           install_dir +
           "\n"
           "\n"
           "Exit status: 0 when the output was written, 1 when the run failed (os.exit in\n"
           "the script included), 2 for a wrong command line.  At most " +
           std::to_string(kMaxImageBytes / 4) + " pixels.\n";
}

}  // namespace quenvaro_host
