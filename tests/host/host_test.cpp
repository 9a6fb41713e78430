// quenvaro-host from the outside: what it paints and writes, what it reads,
// what a script sees, and every way a run can fail without losing a file.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "harness.h"

namespace host_test {
namespace {

const std::string kScripts = std::string(QUENVARO_SOURCE_DIR) + "/tests/host/scripts";
const std::string kPaint = kScripts + "/paint.lua";

std::vector<std::uint32_t> rows_of(const std::vector<std::uint32_t>& row, int rows)
{
    std::vector<std::uint32_t> words;
    for (int y = 0; y < rows; ++y)
        words.insert(words.end(), row.begin(), row.end());
    return words;
}

// Runs the host, expects success, and returns the decoded output.
Picture render(const ScratchDir& dir, std::vector<std::string> args)
{
    const RunResult r = run_host(args, dir.path());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    const std::string out = dir / "out.png";
    const PngKind kind = png_kind(out);
    EXPECT_EQ(8, kind.bit_depth);
    EXPECT_EQ(PNG_COLOR_TYPE_RGB_ALPHA, kind.colour_type);
    std::string error;
    Picture picture = decode_png(out, &error);
    EXPECT_EQ("", error);
    return picture;
}

// ---- Painting: the worked 8x4 example, through a real PNG file.

struct PaintCase {
    const char* name;
    const char* size;
    const char* fill;                  // null: the default
    const char* script;                // null: paint.lua with the numbers
    std::vector<std::string> numbers;  // QuenvaroLine's arguments 4 on
    std::vector<std::uint32_t> words;  // expected, alpha included
};

TEST(HostPaint, WritesThePaintedWordsAlphaIncluded)
{
    const std::vector<std::uint32_t> linear{0x80FF0000, 0x80FFBF00, 0x807FFF00, 0x8000FF3F,
                                            0x8000FFFF, 0x80003FFF, 0x807F00FF, 0x80FF00BF};
    const std::vector<std::uint32_t> reversed{0x80FF0000, 0x80FF00BF, 0x807F00FF, 0x80003FFF,
                                              0x8000FFFF, 0x8000FF3F, 0x807FFF00, 0x80FFBF00};
    const PaintCase cases[] = {
        {"linear, softness 100, scale 1", "8x4", "80123456", nullptr, {"100", "1", "0", "0", "0", "0", "0", "0"},
         rows_of(linear, 4)},
        {"reversed", "8x4", "80123456", nullptr, {"100", "1", "0", "1", "0", "0", "0", "0"}, rows_of(reversed, 4)},
        {"no numbers: all cyan", "8x4", "11ABCDEF", nullptr, {}, rows_of({0x1100FFFF}, 32)},
        {"an odd canvas left as filled", "5x3", "12345678", "", {}, rows_of({0x12345678}, 15)},
        {"the default canvas is opaque black", "3x2", nullptr, "", {}, rows_of({0xFF000000}, 6)},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::vector<std::string> args{"--size", c.size, "--out", "out.png"};
        if (c.fill != nullptr)
            args.insert(args.end(), {"--fill", c.fill});
        if (c.script != nullptr) {
            write_file(dir / "script.lua", c.script);
            args.push_back("script.lua");
        } else {
            args.push_back(kPaint);
        }
        args.insert(args.end(), c.numbers.begin(), c.numbers.end());
        const Picture p = render(dir, args);
        EXPECT_EQ(std::to_string(p.width) + "x" + std::to_string(p.height), c.size);
        EXPECT_EQ(hex_words(c.words), hex_words(p.words));
    }
}

// --paint is Quenvaro.paint's call with the image's width, height and
// order and the options as typed; --order hands the script the buffer in
// that order (named as its fourth value) and writes the same picture.
TEST(HostPaint, PaintsWithNamedOptionsWithoutAScriptInTheOrderAsked)
{
    ScratchDir dir;
    // The same options from a script and on the command line; the second
    // lays a conic gradient over the old colours, which the orders must
    // carry there and back.
    const struct {
        const char* script;
        const char* named;
    } calls[] = {
        {"shape = 'radial', scale = 2.5, softness = 30, reverse = true, ends = 'saturate', x = 3, w = 9, "
         "offset = 0x10",
         "shape=radial, scale = 2.5,softness=30 , reverse=true, ends=\"saturate\", x=3, w=9, offset=0x10"},
        {"shape = 'conic', opacity = 40, cx = -2.5, cy = 3, angle = 1", "shape=conic,opacity=40,cx=-2.5,cy=3,angle=1"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.named);
        write_file(dir / "named.lua",
                   std::string("local pixels, width, height, order = ...\n"
                               "require('Quenvaro').paint(pixels, { width = width, height = height, order = order,\n")
                       + call.script + " })\n");
        const Picture want =
            render(dir, {"--size", "15x7", "--fill", "80123456", "--out", "out.png", "named.lua"});
        EXPECT_NE(hex_words(rows_of({0x80123456}, 105)), hex_words(want.words)) << "painted";
        for (const char* order : {"bgra", "rgba", "argb", "abgr"}) {
            SCOPED_TRACE(order);
            EXPECT_EQ(hex_words(want.words),
                      hex_words(render(dir, {"--size", "15x7", "--fill", "80123456", "--order", order,
                                             "--out", "out.png", "--paint", call.named})
                                    .words));
            EXPECT_EQ(hex_words(want.words),
                      hex_words(render(dir, {"--size", "15x7", "--fill", "80123456", "--order", order,
                                             "--out", "out.png", "named.lua"})
                                    .words));
        }
    }
    // QuenvaroLine paints 0xAARRGGBB words whatever the buffer's order: in
    // an rgba buffer its red lands in the blue byte.
    const Picture bgra = render(dir, {"--size", "8x4", "--out", "out.png", kPaint});
    const Picture rgba = render(dir, {"--size", "8x4", "--order", "rgba", "--out", "out.png", kPaint});
    ASSERT_EQ(bgra.words.size(), rgba.words.size());
    for (std::size_t i = 0; i < bgra.words.size(); ++i) {
        const std::uint32_t w = bgra.words[i];
        EXPECT_EQ((w & 0xFF00FF00u) | (w >> 16 & 0xFFu) | (w & 0xFFu) << 16, rgba.words[i]) << i;
    }
    // Nothing given: the defaults, every byte of a read image's alpha kept.
    EXPECT_EQ(hex_words(render(dir, {"--size", "8x4", "--out", "out.png", "--paint", ""}).words),
              hex_words(render(dir, {"--size", "8x4", "--out", "out.png", "--order", "abgr", "--paint", " "})
                            .words));
}

// ---- Reading: alpha is kept, and every kind of PNG reads as 8-bit RGBA.

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

std::string be32(std::uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// A chunk of a PNG file: its length, type, data and CRC.
std::string png_chunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// A PNG file's bytes with chunks put right after its header chunk.
std::string with_chunks_after_header(const std::string& png, const std::string& chunks)
{
    const std::size_t after_header = kPngSignature.size() + 25;
    return png.substr(0, after_header) + chunks + png.substr(after_header);
}

// 7x5, every word different, red, green and blue apart, alpha from 0 to 255.
std::vector<std::uint32_t> varied_words()
{
    std::vector<std::uint32_t> words;
    const std::uint32_t alphas[] = {0, 1, 2, 64, 127, 128, 129, 200, 254, 255};
    for (std::uint32_t i = 0; i < 35; ++i)
        words.push_back(alphas[i % 10] << 24 | (i * 7 + 3) % 256 << 16 | (i * 31 + 90) % 256 << 8 |
                        (250 - i * 5) % 256);
    return words;
}

TEST(HostRead, KeepsEveryByteWhenTheScriptPaintsNothing)
{
    ScratchDir dir;
    write_rgba_png(dir / "in.png", 7, 5, varied_words());
    write_file(dir / "empty.lua", "");
    const Picture p = render(dir, {"--in", "in.png", "--out", "out.png", "empty.lua"});
    EXPECT_EQ(7u, p.width);
    EXPECT_EQ(hex_words(varied_words()), hex_words(p.words));
}

TEST(HostRead, PaintingKeepsEachPixelsAlphaAndIgnoresItForColour)
{
    ScratchDir dir;
    write_rgba_png(dir / "in.png", 7, 5, varied_words());
    const std::vector<std::string> numbers{"30", "2.5", "0.7", "0", "0", "10", "1", "0.05"};
    std::vector<std::string> from_file{"--in", "in.png", "--out", "out.png", kPaint};
    from_file.insert(from_file.end(), numbers.begin(), numbers.end());
    const Picture painted = render(dir, from_file);
    std::vector<std::string> from_canvas{"--size", "7x5", "--out", "out.png", kPaint};
    from_canvas.insert(from_canvas.end(), numbers.begin(), numbers.end());
    const Picture opaque = render(dir, from_canvas);

    ASSERT_EQ(35u, painted.words.size());
    ASSERT_EQ(35u, opaque.words.size());
    std::vector<std::uint32_t> expected;
    for (std::size_t i = 0; i < 35; ++i)
        expected.push_back((varied_words()[i] & 0xFF000000u) | (opaque.words[i] & 0x00FFFFFFu));
    EXPECT_EQ(hex_words(expected), hex_words(painted.words));
    // The colours themselves vary: a fill that ignored the gradient would
    // pass the lines above.
    EXPECT_NE(opaque.words[0], opaque.words[1]);
}

struct InputKind {
    const char* name;
    int bit_depth;
    int colour_type;
    std::vector<std::uint32_t> expected;
    void (*write)(const std::string& path);
};

TEST(HostRead, ReadsGreyPaletteAndSixteenBitPngsAsRgba)
{
    const InputKind kinds[] = {
        {"grey", 8, PNG_COLOR_TYPE_GRAY,
         {0xFF000000, 0xFF010101, 0xFF7F7F7F, 0xFFC8C8C8, 0xFFFFFFFF},
         [](const std::string& path) {
             const unsigned char grey[] = {0, 1, 127, 200, 255};
             write_png_buffer(path, 5, 1, PNG_FORMAT_GRAY, grey);
         }},
        {"grey with alpha", 8, PNG_COLOR_TYPE_GRAY_ALPHA,
         {0x00000000, 0x80010101, 0xFF7F7F7F, 0x10C8C8C8, 0x7FFFFFFF},
         [](const std::string& path) {
             const unsigned char grey_alpha[] = {0, 0, 1, 0x80, 127, 0xFF, 200, 0x10, 255, 0x7F};
             write_png_buffer(path, 5, 1, PNG_FORMAT_GA, grey_alpha);
         }},
        // Four entries: libpng packs the indices two bits each.
        {"palette with transparency", 2, PNG_COLOR_TYPE_PALETTE,
         {0xFF102030, 0x80FF0000, 0x0000FF00, 0xFF102030, 0xC00000FF},
         [](const std::string& path) {
             // RGBA entries; indices into them.
             const unsigned char map[] = {0x10, 0x20, 0x30, 0xFF, 0xFF, 0, 0, 0x80,
                                          0, 0xFF, 0, 0, 0, 0, 0xFF, 0xC0};
             const unsigned char indices[] = {0, 1, 2, 0, 3};
             write_png_buffer(path, 5, 1, PNG_FORMAT_RGBA_COLORMAP, indices, map, 4);
         }},
        {"16-bit with alpha", 16, PNG_COLOR_TYPE_RGB_ALPHA,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000},
         [](const std::string& path) {
             // Linear, where 0 and 65535 read as 0 and 255 whatever the gamma.
             const png_uint_16 rgba[] = {65535, 0, 0, 65535, 0, 65535, 0, 65535, 0, 0, 65535, 65535,
                                         65535, 65535, 65535, 65535, 0, 0, 0, 65535};
             write_png_buffer(path, 5, 1, PNG_FORMAT_LINEAR_RGB_ALPHA, rgba);
         }},
    };
    for (const InputKind& k : kinds) {
        SCOPED_TRACE(k.name);
        ScratchDir dir;
        k.write(dir / "in.png");
        const PngKind kind = png_kind(dir / "in.png");
        ASSERT_EQ(k.bit_depth, kind.bit_depth);
        ASSERT_EQ(k.colour_type, kind.colour_type);
        write_file(dir / "empty.lua", "");
        const Picture p = render(dir, {"--in", "in.png", "--out", "out.png", "empty.lua"});
        EXPECT_EQ(hex_words(k.expected), hex_words(p.words));
    }
}

// A chunk the host has no use for is skipped unread: one that declares
// 2^31 - 1 bytes, in a 41-byte file of a 1x1 image that ends there, costs
// no more memory than any other failed read.
TEST(HostRead, SkipsAChunkOfTwoGigabytesInASmallFileWithoutAllocatingIt)
{
    const std::string header = kPngSignature + png_chunk("IHDR", be32(1) + be32(1) + std::string{8, 6, 0, 0, 0});
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT"}) {
        SCOPED_TRACE(type);
        ScratchDir dir;
        write_file(dir / "in.png", header + be32(0x7FFFFFFF) + type);
        write_file(dir / "empty.lua", "");
        ASSERT_EQ(41u, read_file(dir / "in.png").size());
        const auto before = folder_contents(dir.path());
        const RunResult r = run_host({"--in", "in.png", "--out", "out.png", "empty.lua"}, dir.path());
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(0u, r.err.find("quenvaro-host: cannot read in.png: ")) << r.err;
        EXPECT_LT(r.max_resident_kib, 256 * 1024);
        EXPECT_TRUE(before == folder_contents(dir.path())) << "files changed, added or left behind";
    }
}

// The chunks skipped may be as large as a file's metadata is: a megabyte
// of text and a zTXt chunk that inflates to 4 MiB.
TEST(HostRead, ReadsAFileWithLargeTextChunks)
{
    ScratchDir dir;
    write_file(dir / "empty.lua", "");
    write_rgba_png(dir / "small.png", 7, 5, varied_words());
    const std::string inflated(4 << 20, 'z');
    std::vector<Bytef> deflated(compressBound(static_cast<uLong>(inflated.size())));
    uLongf deflated_size = static_cast<uLongf>(deflated.size());
    ASSERT_EQ(Z_OK, compress2(deflated.data(), &deflated_size, reinterpret_cast<const Bytef*>(inflated.data()),
                              static_cast<uLong>(inflated.size()), 9));
    const std::string text_chunks =
        png_chunk("tEXt", std::string("Comment\0", 8) + std::string(1 << 20, 't')) +
        png_chunk("zTXt", std::string("Comment\0\0", 9) +
                              std::string(reinterpret_cast<const char*>(deflated.data()), deflated_size));
    write_file(dir / "texts.png", with_chunks_after_header(read_file(dir / "small.png"), text_chunks));
    const Picture p = render(dir, {"--in", "texts.png", "--out", "out.png", "empty.lua"});
    EXPECT_EQ(hex_words(varied_words()), hex_words(p.words));
}

// The 8-bit value of channel 0-3 (red, green, blue, alpha) at x, y in the
// fixtures of tests/host/fixtures/make_interlaced16.py, which stores it
// as 16 bits.
std::uint32_t fixture_byte(std::uint32_t x, std::uint32_t y, int channel)
{
    const std::uint32_t values[] = {(x * 40 + y * 3) % 256, (255 - x * 30 - y * 17) % 256,
                                    (x * y * 13 + 7) % 256, (60 + x * 25 + y * 9) % 256};
    return values[channel];
}

TEST(HostRead, ReadsSixteenBitInterlacedPngs)
{
    const struct {
        const char* file;
        int colour_type;
        std::uint32_t (*word)(std::uint32_t x, std::uint32_t y);
    } kinds[] = {
        {"interlaced16_rgb.png", PNG_COLOR_TYPE_RGB,
         [](std::uint32_t x, std::uint32_t y) {
             return 0xFF000000u | fixture_byte(x, y, 0) << 16 | fixture_byte(x, y, 1) << 8 | fixture_byte(x, y, 2);
         }},
        {"interlaced16_rgba.png", PNG_COLOR_TYPE_RGB_ALPHA,
         [](std::uint32_t x, std::uint32_t y) {
             return fixture_byte(x, y, 3) << 24 | fixture_byte(x, y, 0) << 16 | fixture_byte(x, y, 1) << 8 |
                    fixture_byte(x, y, 2);
         }},
        {"interlaced16_grey.png", PNG_COLOR_TYPE_GRAY,
         [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | fixture_byte(x, y, 0) * 0x010101u; }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.file);
        const std::string in = std::string(QUENVARO_SOURCE_DIR) + "/tests/host/fixtures/" + k.file;
        const PngKind kind = png_kind(in);
        ASSERT_EQ(16, kind.bit_depth);
        ASSERT_EQ(k.colour_type, kind.colour_type);
        ASSERT_EQ(1, read_file(in).at(28)) << "not interlaced";
        std::vector<std::uint32_t> expected;
        for (std::uint32_t y = 0; y < 5; ++y)
            for (std::uint32_t x = 0; x < 7; ++x)
                expected.push_back(k.word(x, y));
        ScratchDir dir;
        write_file(dir / "empty.lua", "");
        const Picture p = render(dir, {"--in", in, "--out", "out.png", "empty.lua"});
        EXPECT_EQ(7u, p.width);
        EXPECT_EQ(hex_words(expected), hex_words(p.words));
    }
}

// ---- What the script sees.

TEST(HostScript, GetsBufferSizeAndArgumentsAsTheLuaInterpreterGivesThem)
{
    ScratchDir dir;
    write_file(dir / "report.lua", read_file(kScripts + "/report.lua"));
    const RunResult r =
        run_host({"--size", "7x3", "--order", "argb", "--out", "out.png", "report.lua", "--out", "x y", ""}, dir.path());
    ASSERT_EQ(0, r.status) << r.err;
    const std::string expected_cpath = std::string(QUENVARO_HOST_DIR) + "/../lib/lua/5.1/?.so;"
                                       + QUENVARO_HOST_DIR + "/?.so;" + QUENVARO_INSTALL_CMOD_DIR + "/?.so";
    EXPECT_EQ("4\tuserdata\t7\t3\targb\nreport.lua\t3\t--out|x y|\tout.png\n" + expected_cpath + "\n", r.out);
}

TEST(HostScript, ModulePathStartsWithLuaCpathThenTheHostsFolders)
{
    const std::string ours = std::string(QUENVARO_HOST_DIR) + "/../lib/lua/5.1/?.so;" + QUENVARO_HOST_DIR
                             + "/?.so;" + QUENVARO_INSTALL_CMOD_DIR + "/?.so";
    struct {
        const char* lua_cpath;
        std::string start;  // expected beginning of package.cpath
    } cases[] = {
        {"/a/?.so;/b/?.so", "/a/?.so;/b/?.so;"},
        {"/a/?.so;", "/a/?.so;"},
        {"/a/?.so;;", "/a/?.so;"},  // ";;": the default path in between
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lua_cpath);
        ScratchDir dir;
        const RunResult r = run_host({"--size", "1x1", "--out", "out.png", kScripts + "/report.lua"}, dir.path(),
                                     c.lua_cpath);
        ASSERT_EQ(0, r.status) << r.err;
        const std::string cpath = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
        EXPECT_EQ(0u, cpath.find(c.start)) << cpath;
        EXPECT_EQ(ours + "\n", cpath.substr(cpath.size() - ours.size() - 1)) << cpath;
        EXPECT_EQ(std::string::npos, cpath.find(";;")) << cpath;
    }
}

// ';' and '?' are package.cpath's own characters.
TEST(HostScript, FindsTheModuleBesideItInAFolderOfAnyName)
{
    for (const char* folder : {"semi;colon", "question?mark", "a;b?c;"}) {
        SCOPED_TRACE(folder);
        ScratchDir dir;
        const std::string host_dir = dir / folder;
        std::filesystem::create_directory(host_dir);
        std::filesystem::copy_file(QUENVARO_HOST_EXE, host_dir + "/quenvaro-host");
        std::filesystem::copy_file(std::string(QUENVARO_HOST_DIR) + "/Quenvaro.so", host_dir + "/Quenvaro.so");
        const RunResult r = run_program(
            {host_dir + "/quenvaro-host", "--size", "8x4", "--out", "out.png", kPaint, "100", "1", "0", "1"},
            dir.path());
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ(0xFFFF00BFu, decode_png(dir / "out.png").words.at(1));
    }
}

// An install or an unpacked download: the host in bin/, the module in
// lib/lua/5.1 of the same prefix, found without LUA_CPATH.
TEST(HostScript, FindsTheModuleInItsPrefix)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir / "prefix/bin");
    std::filesystem::create_directories(dir / "prefix/lib/lua/5.1");
    std::filesystem::copy_file(QUENVARO_HOST_EXE, dir / "prefix/bin/quenvaro-host");
    std::filesystem::copy_file(std::string(QUENVARO_HOST_DIR) + "/Quenvaro.so",
                               dir / "prefix/lib/lua/5.1/Quenvaro.so");
    const RunResult r = run_program(
        {dir / "prefix/bin/quenvaro-host", "--size", "8x4", "--out", "out.png", kPaint, "100", "1", "0", "1"},
        dir.path());
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0xFFFF00BFu, decode_png(dir / "out.png").words.at(1));
}

// A script may drop every reference to the buffer, the registry's
// included, and have it collected: a tail call leaves no frame holding the
// chunk's arguments, and strings made then take memory the buffer would
// have given back.  The PNG still holds the words as the script left them.
TEST(HostScript, KeepsTheBufferWhenTheScriptDropsEveryReferenceToIt)
{
    const std::string drop = "local registry = debug.getregistry()\n"
                             "for key, value in pairs(registry) do\n"
                             "  if value == pixels then registry[key] = nil end\n"
                             "end\n"
                             "pixels = nil\n"
                             "local function collect()\n"
                             "  collectgarbage()\n"
                             "  collectgarbage()\n"
                             "  local strings = {}\n"
                             "  for n = 1, 400 do strings[n] = string.rep('@', n) end\n"
                             "  return strings\n"
                             "end\n"
                             "return collect()\n";
    const std::vector<std::uint32_t> reversed{0x80FF0000, 0x80FF00BF, 0x807F00FF, 0x80003FFF,
                                              0x8000FFFF, 0x8000FF3F, 0x807FFF00, 0x80FFBF00};
    const struct {
        const char* name;
        const char* size;
        std::string script;
        std::vector<std::uint32_t> words;
    } cases[] = {
        {"dropped as it came", "8x4", "local pixels = ...\n" + drop, rows_of({0x80123456}, 32)},
        {"painted, then dropped", "8x4",
         "local pixels, width, height = ...\n"
         "require('Quenvaro').QuenvaroLine(pixels, width, height, 100, 1, 0, 1)\n" + drop,
         rows_of(reversed, 4)},
        // Large enough that the allocator gives it back to the system.
        {"a larger canvas, dropped", "640x400", "local pixels = ...\n" + drop, rows_of({0x80123456}, 640 * 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "drop.lua", c.script);
        const Picture p = render(dir, {"--size", c.size, "--fill", "80123456", "--out", "out.png", "drop.lua"});
        const std::size_t shown = std::min<std::size_t>(p.words.size(), 8);
        EXPECT_TRUE(c.words == p.words)
            << "first words " << hex_words({p.words.begin(), p.words.begin() + static_cast<std::ptrdiff_t>(shown)});
    }
}

TEST(HostScript, HelpAndVersion)
{
    ScratchDir dir;
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        const RunResult help = run_host({flag}, dir.path());
        EXPECT_EQ(0, help.status);
        EXPECT_EQ(0u, help.out.find("Usage: quenvaro-host [--in IN.png | --size WIDTHxHEIGHT]"));
        EXPECT_NE(std::string::npos, help.out.find(QUENVARO_INSTALL_CMOD_DIR));
        EXPECT_EQ("", help.err);
    }
    // No arguments at all: the same text, as a wrong command line.
    const RunResult bare = run_host({}, dir.path());
    EXPECT_EQ(2, bare.status);
    EXPECT_EQ("", bare.out);
    EXPECT_EQ(0u, bare.err.find("Usage: quenvaro-host [--in IN.png | --size WIDTHxHEIGHT]"));
    const RunResult version = run_host({"--version"}, dir.path());
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("quenvaro-host " QUENVARO_VERSION "\n", version.out);
}

// ---- The command line's other spellings.

TEST(HostCommandLine, TakesValuesAfterAnEqualsSign)
{
    ScratchDir dir;
    const Picture p = render(dir, {"--size=8x4", "--fill=80123456", "--out=out.png", kPaint, "100", "1", "0", "1"});
    EXPECT_EQ(8u, p.width);
    EXPECT_EQ(4u, p.height);
    EXPECT_EQ(0x80FF00BFu, p.words.at(1));
}

TEST(HostCommandLine, DoubleDashEndsTheOptions)
{
    ScratchDir dir;
    write_file(dir / "-x.lua", read_file(kPaint));
    const Picture p = render(dir, {"--size", "8x4", "--out", "out.png", "--", "-x.lua", "100", "1", "0", "1"});
    EXPECT_EQ(0xFFFF00BFu, p.words.at(1));
}

TEST(HostCommandLine, WritesThePngToStandardOutputAndWhatTheScriptPrintsToStandardError)
{
    ScratchDir dir;
    write_file(dir / "printing.lua",
               "local pixels, width, height = ...\n"
               "print('painting', width, height)\n"
               "require('Quenvaro').QuenvaroLine(pixels, width, height, 100, 1, 0, 1)\n");
    const RunResult r = run_host({"--size", "8x4", "--fill", "80123456", "--out", "-", "printing.lua"}, dir.path());
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("painting\t8\t4\n", r.err);
    write_file(dir / "stdout.png", r.out);
    std::string error;
    const Picture p = decode_png(dir / "stdout.png", &error);
    ASSERT_EQ("", error);
    EXPECT_EQ(8u, p.width);
    EXPECT_EQ(0x80FF00BFu, p.words.at(1));
    // Nothing beside it: no output file, no temporary one.
    EXPECT_EQ(2u, folder_contents(dir.path()).size());
}

// ---- Where the output goes: through links, into devices, beside a file.

// The painted pixel 1 of paint.lua 100 1 0 1 on an 8x4 canvas of 80123456.
constexpr std::uint32_t kPaintedWord1 = 0x80FF00BFu;
const std::vector<std::string> kPaintArgs{"--size", "8x4", "--fill", "80123456"};

// Runs paint.lua into out, expecting success.
void paint_into(const ScratchDir& dir, const std::string& out)
{
    std::vector<std::string> args = kPaintArgs;
    args.insert(args.end(), {"--out", out, kPaint, "100", "1", "0", "1"});
    const RunResult r = run_host(args, dir.path());
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
}

std::uint32_t word1_of(const std::string& png)
{
    const Picture p = decode_png(png);
    return p.words.size() > 1 ? p.words[1] : 0;
}

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HostOutput, WritesThroughASymbolicLinkToItsTarget)
{
    const struct {
        const char* name;
        const char* link_text;  // of link.png, in the scratch folder
        const char* target;     // what it leads to, from the scratch folder
        bool exists;            // whether the target is there before
    } cases[] = {
        {"to a file", "real/out.png", "real/out.png", true},
        {"to a link to a file", "hop.png", "real/out.png", true},
        {"to a file not there yet", "real/new.png", "real/new.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::filesystem::create_directory(dir / "real");
        if (c.exists)
            write_file(dir / c.target, "an earlier result\n");
        std::filesystem::create_symlink("real/out.png", dir / "hop.png");
        std::filesystem::create_symlink(c.link_text, dir / "link.png");
        paint_into(dir, "link.png");
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
        EXPECT_EQ(c.link_text, std::filesystem::read_symlink(dir / "link.png").string());
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "hop.png"));
        EXPECT_EQ(kPaintedWord1, word1_of(dir / c.target));
        EXPECT_EQ((std::vector<std::string>{"hop.png", "link.png", "real"}), names_in(dir.path()));
        EXPECT_EQ(1u, names_in(dir / "real").size()) << "a temporary file left behind";
    }
}

TEST(HostOutput, KeepsTheModeAndOwnerOfTheFileItReplaces)
{
    for (mode_t mode : {0600, 0640, 0664}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        write_file(dir / "out.png", "an earlier result\n");
        ASSERT_EQ(0, chmod((dir / "out.png").c_str(), mode));
        // Only root may give a file away.
        const bool give_away = getuid() == 0;
        if (give_away) {
            ASSERT_EQ(0, chown((dir / "out.png").c_str(), 65534, 65534));
        }
        paint_into(dir, "out.png");
        EXPECT_EQ(kPaintedWord1, word1_of(dir / "out.png"));
        struct stat info;
        ASSERT_EQ(0, stat((dir / "out.png").c_str(), &info));
        EXPECT_EQ(mode, info.st_mode & 07777);
        if (give_away) {
            EXPECT_EQ(65534u, info.st_uid);
            EXPECT_EQ(65534u, info.st_gid);
        }
    }
}

TEST(HostOutput, WritesAFifoStraightIntoIt)
{
    ScratchDir dir;
    ASSERT_EQ(0, mkfifo((dir / "pipe").c_str(), 0600));
    // The reader, there before the host starts so that its open does not
    // wait; the PNG fits in the FIFO's buffer.  A host that never opened
    // the FIFO leaves it empty.
    const int reader = open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    paint_into(dir, "pipe");
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    write_file(dir / "received.png", received);
    EXPECT_EQ(kPaintedWord1, word1_of(dir / "received.png"));
    struct stat info;
    ASSERT_EQ(0, lstat((dir / "pipe").c_str(), &info));
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ((std::vector<std::string>{"pipe", "received.png"}), names_in(dir.path()));
}

TEST(HostOutput, WritesADeviceStraightIntoItAndLeavesItADevice)
{
    // A node of the null device of its own where that may be made (as
    // root), so that a host that replaced it would not replace the
    // system's; /dev/null itself otherwise, which such a host could not.
    ScratchDir dir;
    std::string device = dir / "null";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        device = "/dev/null";
    paint_into(dir, device);
    struct stat info;
    ASSERT_EQ(0, lstat(device.c_str(), &info));
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(makedev(1, 3), info.st_rdev);
    EXPECT_EQ(0, info.st_size);
}

// /dev/stdout and its kin as --out, standard output a pipe or a file: the
// PNG goes into it, and what the script prints to standard error.  Run as
// a user other than root where the tests run as root: a host that
// replaced /dev/stdout then fails instead of replacing the system's.
TEST(HostOutput, WritesStandardOutputByItsNamesStraightIntoIt)
{
    std::vector<std::string> as_user;
    if (getuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "no setpriv to run the host as another user than root";
        as_user = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const char* into : {"| cat >", ">"}) {
            SCOPED_TRACE(std::string(name) + " " + into);
            ScratchDir dir;
            ASSERT_EQ(0, chmod(dir.path().c_str(), 0777));
            write_file(dir / "printing.lua",
                       "local pixels, width, height = ...\n"
                       "print('painting', width, height)\n"
                       "require('Quenvaro').QuenvaroLine(pixels, width, height, 100, 1, 0, 1)\n");
            std::vector<std::string> args = as_user;
            args.insert(args.end(), {"/bin/sh", "-c",
                                     std::string("{ \"$0\" \"$@\" 2> err; echo $? > status; } ") + into + " got.png",
                                     QUENVARO_HOST_EXE});
            args.insert(args.end(), kPaintArgs.begin(), kPaintArgs.end());
            args.insert(args.end(), {"--out", name, "printing.lua"});
            const RunResult r = run_program(args, dir.path());
            ASSERT_EQ(0, r.status) << r.err;
            EXPECT_EQ("0\n", read_file(dir / "status")) << read_file(dir / "err");
            EXPECT_EQ("painting\t8\t4\n", read_file(dir / "err"));
            EXPECT_EQ(kPaintedWord1, word1_of(dir / "got.png"));
        }
    }
}

// A name as long as a file's name may be: the temporary file beside it
// has a shorter one.
TEST(HostOutput, WritesNamesOfUpTo255Bytes)
{
    for (std::size_t length : {248, 251, 255}) {
        SCOPED_TRACE(length);
        ScratchDir dir;
        const std::string name = std::string(length - 4, 'n') + ".png";
        write_file(dir / name, "an earlier result\n");
        paint_into(dir, name);
        EXPECT_EQ(kPaintedWord1, word1_of(dir / name));
        EXPECT_EQ(std::vector<std::string>{name}, names_in(dir.path()));
    }
}

// ---- Signals: an interrupted write leaves no temporary file.

// The names of the hidden temporary files of out.png that hold bytes.
std::vector<std::string> temporaries_with_bytes(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        const std::string name = f.path().filename().string();
        std::error_code ignored;
        if (name.rfind(".out.png.", 0) == 0 && std::filesystem::file_size(f.path(), ignored) > 0)
            names.push_back(name);
    }
    return names;
}

TEST(HostSignal, InterruptedWhileWritingLeavesTheFolderAsItWas)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        ScratchDir dir;
        write_file(dir / "out.png", "an earlier result\n");
        const auto before = folder_contents(dir.path());
        bool seen = false;
        // Large enough that writing the PNG takes a while: the signal comes
        // as soon as the temporary file has its first bytes.
        const RunResult r = run_host({"--size", "6000x6000", "--out", "out.png", kPaint, "30", "7", "0.3"},
                                     dir.path(), nullptr, [&](int pid) {
                                         const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                                         while (!seen && std::chrono::steady_clock::now() < end) {
                                             seen = !temporaries_with_bytes(dir.path()).empty();
                                             if (!seen)
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                         }
                                         kill(pid, seen ? sig : SIGKILL);
                                     });
        ASSERT_TRUE(seen) << "the host never started writing: " << r.err;
        EXPECT_EQ(sig, r.signal) << "status " << r.status << ": " << r.err;
        EXPECT_TRUE(before == folder_contents(dir.path())) << "files changed, added or left behind";
    }
}

// The names of the hidden temporary files of out.png, empty or not.
std::vector<std::string> temporaries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir)) {
        const std::string name = f.path().filename().string();
        if (name.rfind(".out.png.", 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Any signal whose default action ends the process, while the script runs:
// those a user meets from the system (standard output piped to a reader
// that is gone, a CPU limit) and some sent by kill.  The host runs from a
// shell that sets the scene, then takes its place; no core file is left.
TEST(HostSignal, EndedByAnySignalThatEndsAProcessLeavesTheFolderAsItWas)
{
    const std::string spin = "while true do end\n";
    const std::string print = "for n = 1, 100000 do io.write(string.rep('x', 1000), '\\n') end\n";
    const struct {
        const char* name;
        int signal;
        std::string shell;   // before the host, which is "$@"
        std::string script;
        bool kill;           // sent by the test once the script runs
    } cases[] = {
        {"SIGPIPE: standard output to head", SIGPIPE, "exec \"$@\" > >(head -c 1 > /dev/null)", print, false},
        {"SIGXCPU: ulimit -t", SIGXCPU, "ulimit -S -t 1 && ulimit -H -t 20 && exec \"$@\"", spin, false},
        {"SIGQUIT", SIGQUIT, "exec \"$@\"", spin, true},
        {"SIGUSR1", SIGUSR1, "exec \"$@\"", spin, true},
        {"SIGALRM", SIGALRM, "exec \"$@\"", spin, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir / "out.png", "an earlier result\n");
        write_file(dir / "script.lua", c.script);
        const auto before = folder_contents(dir.path());
        bool seen = false;
        const RunResult r = run_program(
            {"/bin/bash", "-c", "ulimit -c 0 && " + c.shell, "bash", QUENVARO_HOST_EXE, "--size", "8x4", "--out",
             "out.png", "script.lua"},
            dir.path(), nullptr, [&](int pid) {
                if (!c.kill)
                    return;
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                while (!seen && std::chrono::steady_clock::now() < end) {
                    seen = !temporaries(dir.path()).empty();
                    if (!seen)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                kill(pid, seen ? c.signal : SIGKILL);
            });
        EXPECT_EQ(c.signal, r.signal) << "status " << r.status << ": " << r.err;
        EXPECT_TRUE(before == folder_contents(dir.path()))
            << "files changed, added or left behind: " << ::testing::PrintToString(temporaries(dir.path()));
    }
}

// ---- Failures: status, message, and nothing written or clobbered.

// A PNG header for a 20000x20000 image, then an empty IDAT and the end:
// enough for libpng to report the size, far too large to hold.
std::string huge_png_header()
{
    const std::string size{0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20};  // 20000, 20000
    return kPngSignature + png_chunk("IHDR", size + std::string{8, 6, 0, 0, 0}) + png_chunk("IDAT", "") +
           png_chunk("IEND", "");
}

// Scripts and inputs every failure case can name.
void lay_out_fixtures(const ScratchDir& dir)
{
    std::vector<std::uint32_t> noise;
    for (std::uint32_t i = 0; i < 64 * 64; ++i)
        noise.push_back(i * 2654435761u);
    write_rgba_png(dir / "good.png", 64, 64, noise);
    const std::string good = read_file(dir / "good.png");
    write_file(dir / "truncated.png", good.substr(0, good.size() / 2));
    write_file(dir / "garbage.png", "this is not a PNG file at all\n");
    write_file(dir / "empty.png", "");
    write_file(dir / "huge.png", huge_png_header());
    write_file(dir / "syntax.lua", "local pixels = = ...\n");
    write_file(dir / "raises.lua",
               "local pixels, width, height = ...\n"
               "require('Quenvaro').QuenvaroLine(pixels, width, height, 100, 1)\n"
               "error('painted, then failed')\n");
    write_file(dir / "raises_table.lua", "error({})\n");
    write_file(dir / "bad_call.lua", "require('Quenvaro').QuenvaroLine({}, 8, 4)\n");
    write_file(dir / "twice_the_size.lua",
               "local pixels, width, height = ...\n"
               "require('Quenvaro').QuenvaroLine(pixels, width * 2, height * 2, 100, 1)\n");
    write_file(dir / "one_row_more.lua",
               "local pixels, width, height = ...\n"
               "require('Quenvaro').QuenvaroLine(pixels, width, height + 1, 100, 1)\n");
    write_file(dir / "padded_rows.lua",
               "local pixels, width, height = ...\n"
               "require('Quenvaro').paint(pixels, {width = width, height = height, stride = width + 1})\n");
    write_file(dir / "bad_option.lua",
               "local pixels, width, height = ...\n"
               "require('Quenvaro').paint(pixels, {width = width, height = height, colour = 'red'})\n");
    write_file(dir / "exit_0.lua", "os.exit(0)\n");
    write_file(dir / "exit_true.lua", "os.exit(true)\n");
    write_file(dir / "exit_3.lua", "local pixels, width, height = ...\n"
                                   "require('Quenvaro').QuenvaroLine(pixels, width, height, 100, 1)\n"
                                   "os.exit(3)\n");
    write_file(dir / "exit_caught.lua", "pcall(os.exit)\nprint('went on')\n");
    write_file(dir / "empty.lua", "");
    write_file(dir / "file", "a file, not a folder\n");
    std::filesystem::create_directory(dir / "folder");
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> messages;  // each must appear on stderr
};

const FailureCase kFailures[] = {
    // The script.
    {"missing script", {"--size", "8x4", "--out", "out.png", "missing.lua"}, 1,
     {"quenvaro-host: cannot open missing.lua: No such file or directory"}},
    {"syntax error", {"--size", "8x4", "--out", "out.png", "syntax.lua"}, 1, {"quenvaro-host: syntax.lua:1: "}},
    {"error after painting", {"--in", "good.png", "--out", "out.png", "raises.lua"}, 1,
     {"quenvaro-host: raises.lua:3: painted, then failed\nstack traceback:\n", "raises.lua:3: in main chunk"}},
    {"error that is not a string", {"--size", "8x4", "--out", "out.png", "raises_table.lua"}, 1,
     {"quenvaro-host: (error object is a table value)\nstack traceback:"}},
    {"error raised by the module", {"--size", "8x4", "--out", "out.png", "bad_call.lua"}, 1,
     {"QuenvaroLine: argument 1 is not a pixel buffer (got table)", "stack traceback:"}},
    // A size the buffer does not have: a Lua error, not a corrupted host.
    {"twice the size", {"--size", "8x8", "--out", "out.png", "twice_the_size.lua"}, 1,
     {"QuenvaroLine: pixel buffer of 256 bytes is too small for 16x16 pixels (1024 bytes)", "stack traceback:"}},
    {"one row more", {"--size", "8x8", "--out", "out.png", "one_row_more.lua"}, 1,
     {"QuenvaroLine: pixel buffer of 256 bytes is too small for 8x9 pixels (288 bytes)"}},
    {"one row more of a larger canvas", {"--size", "320x180", "--out", "out.png", "one_row_more.lua"}, 1,
     {"QuenvaroLine: pixel buffer of 230400 bytes is too small for 320x181 pixels (231680 bytes)"}},
    {"one row more of a read image", {"--in", "good.png", "--out", "out.png", "one_row_more.lua"}, 1,
     {"QuenvaroLine: pixel buffer of 16384 bytes is too small for 64x65 pixels (16640 bytes)"}},
    // paint: its own refusals, and a stride the host's packed rows do not have.
    {"paint with an unknown option", {"--size", "8x4", "--out", "out.png", "bad_option.lua"}, 1,
     {"Quenvaro.paint: unknown option \"colour\" (set to \"red\")", "stack traceback:"}},
    {"paint with padded rows", {"--size", "8x8", "--out", "out.png", "padded_rows.lua"}, 1,
     {"Quenvaro.paint: pixel buffer of 256 bytes is too small for 8x8 pixels at a stride of 9 words (288 bytes)"}},
    // os.exit ends the run, and says that nothing was written.
    {"os.exit(0)", {"--size", "8x4", "--out", "out.png", "exit_0.lua"}, 1,
     {"quenvaro-host: exit_0.lua called os.exit(0): the run ended there and out.png was not written"}},
    {"os.exit(true)", {"--size", "8x4", "--out", "out.png", "exit_true.lua"}, 1,
     {"exit_true.lua called os.exit(true): the run ended there"}},
    {"os.exit(3) after painting", {"--size", "8x4", "--out", "out.png", "exit_3.lua"}, 1,
     {"exit_3.lua called os.exit(3): the run ended there and out.png was not written"}},
    {"os.exit caught by pcall", {"--size", "8x4", "--out", "out.png", "exit_caught.lua"}, 1,
     {"exit_caught.lua called os.exit(): the run ended there"}},
    // The input.
    {"missing input", {"--in", "missing.png", "--out", "out.png", "empty.lua"}, 1,
     {"quenvaro-host: cannot read missing.png: No such file or directory"}},
    {"input is a folder", {"--in", "folder", "--out", "out.png", "empty.lua"}, 1,
     {"quenvaro-host: cannot read folder: Is a directory"}},
    {"input is not a PNG", {"--in", "garbage.png", "--out", "out.png", "empty.lua"}, 1,
     {"quenvaro-host: cannot read garbage.png: Not a PNG file"}},
    {"input is empty", {"--in", "empty.png", "--out", "out.png", "empty.lua"}, 1,
     {"quenvaro-host: cannot read empty.png: "}},
    {"input is truncated", {"--in", "truncated.png", "--out", "out.png", "empty.lua"}, 1,
     {"quenvaro-host: cannot read truncated.png: "}},
    {"input too large to hold", {"--in", "huge.png", "--out", "out.png", "empty.lua"}, 1,
     {"quenvaro-host: cannot read huge.png: an image may take at most 1024 MiB (268435456 pixels), "
      "and 20000x20000 needs 1600000000 bytes"}},
    // The output.
    {"output folder missing", {"--size", "8x4", "--out", "nowhere/out.png", "empty.lua"}, 1,
     {"quenvaro-host: cannot write nowhere/out.png: No such file or directory"}},
    {"output is a folder", {"--size", "8x4", "--out", "folder", "empty.lua"}, 1,
     {"quenvaro-host: cannot write folder: Is a directory"}},
    {"output under a file", {"--size", "8x4", "--out", "file/out.png", "empty.lua"}, 1,
     {"quenvaro-host: cannot write file/out.png: Not a directory"}},
    // A PNG larger than the stream's buffer, so that libpng's own write
    // fails: the system's reason, not libpng's "Write Error".
    {"output on a full device", {"--size", "640x400", "--out", "/dev/full", kPaint, "30", "7", "0.3"}, 1,
     {"quenvaro-host: cannot write /dev/full: No space left on device\n"}},
    // --size.
    {"size zero wide", {"--size", "0x4", "--out", "out.png", "empty.lua"}, 2,
     {"quenvaro-host: --size 0x4: width and height must be at least 1\nTry 'quenvaro-host --help'."}},
    {"size zero high", {"--size", "4x0", "--out", "out.png", "empty.lua"}, 2, {"must be at least 1"}},
    {"size negative", {"--size", "-3x4", "--out", "out.png", "empty.lua"}, 2,
     {"quenvaro-host: --size \"-3x4\": expected WIDTHxHEIGHT, two whole numbers such as 320x180"}},
    {"size not a number", {"--size", "abcx4", "--out", "out.png", "empty.lua"}, 2, {"expected WIDTHxHEIGHT"}},
    {"size fractional", {"--size", "3.5x4", "--out", "out.png", "empty.lua"}, 2, {"expected WIDTHxHEIGHT"}},
    {"size without height", {"--size", "8x", "--out", "out.png", "empty.lua"}, 2, {"expected WIDTHxHEIGHT"}},
    {"size without width", {"--size", "x8", "--out", "out.png", "empty.lua"}, 2, {"expected WIDTHxHEIGHT"}},
    {"size of three numbers", {"--size", "8x4x2", "--out", "out.png", "empty.lua"}, 2, {"expected WIDTHxHEIGHT"}},
    {"size with a space", {"--size", " 8x4", "--out", "out.png", "empty.lua"}, 2, {"expected WIDTHxHEIGHT"}},
    {"size empty", {"--size", "", "--out", "out.png", "empty.lua"}, 2, {"expected WIDTHxHEIGHT"}},
    {"size just over the limit", {"--size", "16385x16384", "--out", "out.png", "empty.lua"}, 2,
     {"--size 16385x16384: an image may take at most 1024 MiB (268435456 pixels), and 16385x16384 needs "
      "1073807360 bytes"}},
    {"size absurd", {"--size", "100000x100000", "--out", "out.png", "empty.lua"}, 2,
     {"needs 40000000000 bytes"}},
    {"size wider than a PNG may be", {"--size", "1000001x1", "--out", "out.png", "empty.lua"}, 2,
     {"quenvaro-host: --size 1000001x1: a PNG may be at most 1000000 pixels wide and 1000000 high"}},
    {"size higher than a PNG may be", {"--size=1x1000001", "--out", "out.png", "empty.lua"}, 2,
     {"--size 1x1000001: a PNG may be at most 1000000 pixels wide and 1000000 high"}},
    {"size beyond any integer", {"--size", "99999999999999999999999x1", "--out", "out.png", "empty.lua"}, 2,
     {"an image may take at most 1024 MiB"}},
    // A number beyond 64 bits, or bytes beyond them, as typed.
    {"size beyond 64 bits", {"--size", "99999999999999999999x1", "--out", "out.png", "empty.lua"}, 2,
     {"quenvaro-host: --size 99999999999999999999x1: an image may take at most 1024 MiB (268435456 pixels), "
      "and 99999999999999999999x1 needs more than 18446744073709551615 bytes"}},
    {"size of more bytes than 64 bits count", {"--size", "4294967296x04294967296", "--out", "out.png", "empty.lua"},
     2, {"and 4294967296x04294967296 needs more than 18446744073709551615 bytes"}},
    // --fill.
    {"fill of seven digits", {"--size", "2x2", "--fill", "FF00000", "--out", "out.png", "empty.lua"}, 2,
     {"quenvaro-host: --fill \"FF00000\": expected AARRGGBB, eight hexadecimal digits such as FF000000"}},
    {"fill not hexadecimal", {"--size", "2x2", "--fill", "GG000000", "--out", "out.png", "empty.lua"}, 2,
     {"expected AARRGGBB"}},
    {"fill with a 0x", {"--size", "2x2", "--fill", "0xFF0000", "--out", "out.png", "empty.lua"}, 2,
     {"expected AARRGGBB"}},
    {"fill with --in", {"--in", "good.png", "--fill", "FF000000", "--out", "out.png", "empty.lua"}, 2,
     {"--fill colours a --size canvas; it does not apply to --in"}},
    // The rest of the command line.
    {"no output", {"--size", "2x2", "empty.lua"}, 2, {"quenvaro-host: give --out OUT.png"}},
    {"no script", {"--size", "2x2", "--out", "out.png"}, 2, {"quenvaro-host: give the script to run"}},
    {"no script after --", {"--size", "2x2", "--out", "out.png", "--"}, 2, {"quenvaro-host: give the script to run"}},
    {"a script named like an option, without --", {"--size", "2x2", "--out", "out.png", "-x.lua"}, 2,
     {"quenvaro-host: unknown option -x.lua"}},
    {"no image", {"--out", "out.png", "empty.lua"}, 2, {"give --in IN.png or --size WIDTHxHEIGHT"}},
    {"both --in and --size", {"--in", "good.png", "--size", "2x2", "--out", "out.png", "empty.lua"}, 2,
     {"give --in or --size, not both"}},
    {"unknown option", {"--size", "2x2", "--bogus", "--out", "out.png", "empty.lua"}, 2,
     {"quenvaro-host: unknown option --bogus"}},
    {"option without its value", {"--size", "2x2", "--out"}, 2, {"quenvaro-host: --out needs a value"}},
    {"option with an empty value after =", {"--size", "2x2", "--out=", "empty.lua"}, 2,
     {"quenvaro-host: --out needs a file name"}},
    {"size after = checked too", {"--size=0x4", "--out", "out.png", "empty.lua"}, 2,
     {"quenvaro-host: --size 0x4: width and height must be at least 1"}},
    {"unknown option with a value", {"--colour=red", "--size", "2x2", "--out", "out.png", "empty.lua"}, 2,
     {"quenvaro-host: unknown option --colour"}},
    {"option given twice", {"--size", "2x2", "--size", "3x3", "--out", "out.png", "empty.lua"}, 2,
     {"quenvaro-host: --size given twice"}},
    // --paint and --order.
    {"--paint and a script", {"--size", "2x2", "--out", "out.png", "--paint", "scale=2", "empty.lua"}, 2,
     {"quenvaro-host: --paint paints without a script: give one or the other (got empty.lua)"}},
    {"--paint without a value's name", {"--size", "2x2", "--out", "out.png", "--paint", "shape=radial, 2"}, 2,
     {"quenvaro-host: --paint \"2\": expected NAME=VALUE pairs separated by commas"}},
    {"--paint with a name twice", {"--size", "2x2", "--out", "out.png", "--paint", "scale=2,scale=3"}, 2,
     {"quenvaro-host: --paint: scale given twice"}},
    {"--paint refused by Quenvaro.paint", {"--size", "2x2", "--out", "out.png", "--paint", "shape=round"}, 1,
     {"quenvaro-host: Quenvaro.paint: option \"shape\" must be \"linear\", \"radial\" or \"conic\" (got \"round\")\n"}},
    {"--paint with an unknown option", {"--size", "2x2", "--out", "out.png", "--paint", "colour=red"}, 1,
     {"quenvaro-host: Quenvaro.paint: unknown option \"colour\" (set to \"red\")"}},
    {"--paint with a quoted number", {"--size", "2x2", "--out", "out.png", "--paint", "scale='2'"}, 1,
     {"Quenvaro.paint: option \"scale\" must be a number (got \"2\")"}},
    {"--paint with a rectangle outside", {"--size", "2x2", "--out", "out.png", "--paint", "x=2"}, 1,
     {"Quenvaro.paint: option \"x\" must be a whole number from 0 to 1 (inside the 2x2 image) (got 2)"}},
    {"--order not one of them", {"--size", "2x2", "--out", "out.png", "--order", "RGBA", "empty.lua"}, 2,
     {"quenvaro-host: --order \"RGBA\": expected \"bgra\", \"rgba\", \"argb\" or \"abgr\""}},
};

TEST(HostFailure, SaysWhatIsWrongAndLeavesEveryFileAsItWas)
{
    for (const FailureCase& c : kFailures) {
        // Once with no output file yet, once with one to keep.
        for (bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", output exists" : ", no output yet"));
            ScratchDir dir;
            lay_out_fixtures(dir);
            if (existing)
                write_file(dir / "out.png", "an earlier result\n");
            const auto before = folder_contents(dir.path());
            const RunResult r = run_host(c.args, dir.path());
            EXPECT_EQ(c.status, r.status);
            for (const std::string& m : c.messages)
                EXPECT_NE(std::string::npos, r.err.find(m)) << "stderr: " << r.err;
            EXPECT_TRUE(before == folder_contents(dir.path())) << "files changed, added or left behind";
        }
    }
}

// The output replaces an existing file only once complete; the file it
// replaces may be the input itself.
TEST(HostFailure, SuccessReplacesTheOutputEvenWhenItIsTheInput)
{
    ScratchDir dir;
    write_rgba_png(dir / "out.png", 8, 4, std::vector<std::uint32_t>(32, 0x80123456));
    const Picture p = render(dir, {"--in", "out.png", "--out", "out.png", kPaint, "100", "1", "0", "1"});
    EXPECT_EQ(0x80FF00BFu, p.words.at(1));
    EXPECT_EQ((std::vector<std::string>{"out.png"}), [&] {
        std::vector<std::string> names;
        for (const auto& f : folder_contents(dir.path()))
            names.push_back(f.first);
        return names;
    }());
}

}  // namespace
}  // namespace host_test
