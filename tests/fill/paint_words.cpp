// Prints what the module's fill paints for every call and size of the path
// tests, and for angles whose sine or cosine some maths libraries round
// differently, one line each, so that builds for different platforms can
// be compared (tests/compare_words.sh):
//   WORDS SIN COS paths/CALL/size N
//   WORDS SIN COS angles/DEGREES-OR-RADIANS/WIDTHxHEIGHT
// WORDS is the FNV-1a hash of the painted buffer; SIN and COS are the bits
// of the record's sine and cosine of the angle, the one part of the record
// that has come from the platform's maths library.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fill/fill.h"
#include "path_cases.h"
#include "test_buffer.h"

namespace {

using quenvaro::Call;
using quenvaro::Size;

std::uint64_t bits(double x)
{
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Paints one call on a fresh buffer, guards included, and prints its line.
void print_case(const Call& call, Size size, const char* name)
{
    using namespace quenvaro;
    std::vector<std::uint32_t> b = fresh_buffer(size);
    const GradientParams p = params_of(call, size);
    fill_gradient(p, call_buffer(b.data(), p));
    std::uint64_t h = 0xCBF29CE484222325u;
    for (std::uint32_t w : b)
        for (int shift = 0; shift < 32; shift += 8) {
            h ^= (w >> shift) & 0xFFu;
            h *= 0x100000001B3u;
        }
    std::printf("%016llx %016llx %016llx %s\n", static_cast<unsigned long long>(h),
                static_cast<unsigned long long>(bits(p.sin_angle)),
                static_cast<unsigned long long>(bits(p.cos_angle)), name);
}

// Angles, as a script gives them (math.rad(d) is d * (pi / 180)), whose
// sine or cosine glibc and MinGW-w64 round differently, on the sizes where
// that has moved a pixel on the cyan boundary.
struct Angle {
    const char* name;
    double radians;
    Size size;
};
const Angle kAngles[] = {
    {"297 degrees", 297 * (quenvaro::kPi / 180), {320, 180}},
    {"0.721644", 0.721644, {320, 180}},
    {"0.721644", 0.721644, {1000, 1000}},
    {"90 degrees", 90 * (quenvaro::kPi / 180), {320, 180}},
    {"180 degrees", 180 * (quenvaro::kPi / 180), {320, 180}},
    {"270 degrees", 270 * (quenvaro::kPi / 180), {1000, 1000}},
};

}  // namespace

int main()
{
    using namespace quenvaro;
    char name[160];
    for (const Call& call : kCalls)
        for (std::size_t k = 0; k < sizeof kSizes / sizeof kSizes[0]; ++k) {
            std::snprintf(name, sizeof name, "paths/%s/size %d", call.name, static_cast<int>(k));
            print_case(call, kSizes[k], name);
        }
    for (const Angle& a : kAngles) {
        const Call call{a.name, 100, 1, a.radians, 0, 0, 0, 1, 0};
        std::snprintf(name, sizeof name, "angles/%s/%dx%d", a.name, static_cast<int>(a.size.width),
                      static_cast<int>(a.size.height));
        print_case(call, a.size, name);
    }
    return 0;
}
