// libFuzzer target, differential: a call's parameters and its buffer's size
// read from the fuzzer's bytes, painted by the plain walk on one thread and
// by every kernel build that runs here on every path the fill may take
// (reuse on and off, band rows and row copies on, off and automatic, the
// colour table on, off and automatic, 1 to 4 runs), and by fill_gradient itself, in one of the four byte orders; every word, the guards past the buffer and between
// its rows included, must be the plain walk's.
//
// The kernel rows are compiled without the sanitizers (fuzz/CMakeLists.txt)
// so that they vectorise as in production; the rest is instrumented.
//
// Input, read from the front; bytes past the end read as 0:
//   2 bytes  columns (1..256), 1 byte rows (1..64), 1 byte: bit 0 a
//            fractional width, bit 1 a fractional height, bits 2-3 the row
//            gap (0..3 words), bits 4-5 the runs (1..4), bit 6 no reuse,
//            bit 7 band rows and row copies forced
//   1 byte   bit 0: band rows on and row copies off, when forced (else the
//            other way round); bits 1-2: the byte order; bits 3-4: the
//            colour table left to the call (0), on (1 and 3) or off (2)
//   1 byte   the fraction of the fractional sizes (/256)
//   per parameter (softness %, scale, angle, reverse, shape, offset %, ends,
//            cyan shift) a kind byte and its payload (see parameter())
//   1 byte   bit 0: the conic shape in place of the one read above; bit 1:
//            a centre, its column and row two parameters more
//   1 byte   the opacity: 0 for 100, else (byte - 1) % 101
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "byte_reader.h"
#include "fill/fill.h"
#include "fill/kernel_builds.h"
#include "render/call_arguments.h"

namespace {

using quenvaro::Choice;
using quenvaro::FillOptions;
using quenvaro::GradientParams;
using quenvaro::PixelBuffer;

constexpr std::size_t kGuardWords = 8;

using fuzzing::Reader;

// A parameter: a special value, a small whole number, a value spread over
// [-range, range], or any double.
double parameter(Reader& r, double range)
{
    static const double kSpecial[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 1.0 / 6, -1.0 / 6, 1.0 / 3, 2.0 / 3, 5.0 / 6,
        100.0, 1e6, 1e17, 1e300, -1e300, M_PI / 2, M_PI,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min(),
    };
    switch (r.byte() % 4) {
    case 0: return kSpecial[r.byte() % std::size(kSpecial)];
    case 1: return static_cast<double>(static_cast<int>(r.byte()) - 128);
    case 2: return (static_cast<double>(r.u16()) / 32768.0 - 1.0) * range;
    default: return r.raw_double();
    }
}

[[noreturn]] void fail(const char* walk, std::size_t word, std::uint32_t want, std::uint32_t got)
{
    std::fprintf(stderr, "fill_diff_fuzzer: %s differs at word %zu: plain %08x, got %08x\n", walk,
                 word, want, got);
    std::abort();
}

void compare(const char* walk, const std::vector<std::uint32_t>& want,
             const std::vector<std::uint32_t>& got)
{
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i])
            fail(walk, i, want[i], got[i]);
}

void run_one(const std::uint8_t* data, std::size_t size)
{
    Reader r(data, size);
    const int columns = 1 + r.u16() % 256;
    const int rows = 1 + r.byte() % 64;
    const std::uint8_t flags = r.byte();
    const bool forced_band = (flags & 0x80) != 0;
    const std::uint8_t band_byte = r.byte();
    const bool band_on = (band_byte & 1) != 0;
    static const quenvaro::PixelOrder kOrders[] = {quenvaro::PixelOrder::bgra, quenvaro::PixelOrder::rgba,
                                                   quenvaro::PixelOrder::argb, quenvaro::PixelOrder::abgr};
    const quenvaro::PixelOrder order = kOrders[(band_byte >> 1) & 3];
    const double fraction = r.byte() / 256.0;
    const std::int64_t gap = (flags >> 2) & 3;
    const int runs = 1 + ((flags >> 4) & 3);

    quenvaro::CallArguments a{};
    a.width = columns + ((flags & 1) != 0 ? fraction : 0.0);
    a.height = rows + ((flags & 2) != 0 ? fraction : 0.0);
    a.softness = parameter(r, 150);
    a.scale = parameter(r, 10);
    a.angle = parameter(r, 7);
    a.reverse = parameter(r, 1);
    a.shape = parameter(r, 2);
    a.hue_offset = parameter(r, 200);
    a.ends = parameter(r, 2);
    a.cyan_shift = parameter(r, 0.5);

    const std::size_t words = static_cast<std::size_t>(columns + gap) * rows + kGuardWords;
    std::vector<std::uint32_t> fresh(words);
    for (std::size_t i = 0; i < words; ++i)
        fresh[i] = static_cast<std::uint32_t>(0x5A3C1E07u + i * 0x9E3779B9u);

    quenvaro::GradientOptions g = quenvaro::read_call_arguments(a);
    const std::uint8_t extra = r.byte();
    if ((extra & 1) != 0)
        g.shape = quenvaro::Shape::conic;
    if ((extra & 2) != 0) {
        g.cx = parameter(r, 300);
        g.cy = parameter(r, 100);
    }
    const std::uint8_t opacity = r.byte();
    g.opacity = opacity == 0 ? 100 : (opacity - 1) % 101;
    const GradientParams p = quenvaro::make_gradient_params(a.width, a.height, g);
    const auto buffer_of = [&](std::vector<std::uint32_t>& w) {
        PixelBuffer b = quenvaro::call_buffer(w.data(), p);
        b.stride += gap;
        b.order = order;
        return b;
    };

    std::vector<std::uint32_t> want = fresh;
    FillOptions reference;
    reference.max_threads = 1;
    quenvaro::fill_gradient_plain(p, buffer_of(want), reference);

    // Runs down to one pixel, parts down to one item, sleeping workers
    // never spared.
    FillOptions options;
    options.max_threads = runs;
    options.pixels_per_thread = 1;
    options.wake_pixels = 0;
    options.part_pixels = 1;
    options.reuse = (flags & 0x40) == 0;
    options.band_rows = forced_band ? (band_on ? Choice::on : Choice::off) : Choice::automatic;
    options.row_copies = forced_band ? (band_on ? Choice::off : Choice::on) : Choice::automatic;
    static const Choice kTableChoices[] = {Choice::automatic, Choice::on, Choice::off, Choice::on};
    options.colour_table = kTableChoices[(band_byte >> 3) & 3];
    const quenvaro::KernelTable table = quenvaro::kernel_builds();
    for (std::size_t i = 0; i < table.count; ++i) {
        if (!table.rows[i].runs_here())
            continue;
        std::vector<std::uint32_t> got = fresh;
        quenvaro::fill_gradient_with(p, buffer_of(got), table.rows[i], options);
        compare(table.rows[i].name, want, got);
    }
    {
        std::vector<std::uint32_t> got = fresh;
        quenvaro::fill_gradient(p, buffer_of(got));
        compare("fill_gradient", want, got);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    run_one(data, size);
    return 0;
}
