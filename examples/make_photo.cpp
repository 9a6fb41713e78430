// make_photo: draws examples/photo.png, the photograph-like input of the
// gallery: a lake under mountains at sunset, 320x180, whose alpha varies
// from pixel to pixel (a thin sky, an opaque land, a rippled lake, corners
// that fade out), so that a painted copy shows which alpha it kept.
//
// Integer arithmetic only, so that every compiler draws the same bytes.
//   make_photo OUT.png
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kHorizon = 120;  // the water line

struct Rgba {
    int r, g, b, a;
};

// A small integer hash, for grain and ripples.
std::uint32_t hash(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

int mix(int from, int to, int num, int den)
{
    return from + (to - from) * num / den;
}

int clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Height of a ridge above the horizon at column x: a sum of triangle waves.
int ridge(int x, int period1, int height1, int period2, int height2, int base)
{
    auto triangle = [](int x, int period, int height) {
        const int p = x % period;
        const int half = period / 2;
        return (p < half ? p : period - p) * height / half;
    };
    return base + triangle(x, period1, height1) + triangle(x + 17, period2, height2);
}

// The scene above the water at (x, y): sky, sun, far and near mountains.
Rgba scene(int x, int y)
{
    // Sky: deep blue at the top to orange at the horizon, thin near the top.
    Rgba c{mix(30, 250, y, kHorizon), mix(40, 150, y, kHorizon), mix(120, 70, y, kHorizon),
           mix(90, 230, y, kHorizon)};
    // Sun: a disc with a soft rim.
    const int dx = x - 228, dy = y - 78;
    const int d2 = dx * dx + dy * dy;
    if (d2 < 26 * 26) {
        const int rim = d2 < 20 * 20 ? 256 : (26 * 26 - d2) * 256 / (26 * 26 - 20 * 20);
        c = Rgba{mix(c.r, 255, rim, 256), mix(c.g, 230, rim, 256), mix(c.b, 120, rim, 256),
                 mix(c.a, 255, rim, 256)};
    }
    // Far mountains, bluish and a little see-through; near ones dark, opaque.
    if (kHorizon - y < ridge(x, 90, 34, 38, 12, 8))
        c = Rgba{90 + (kHorizon - y), 80, 130, 215};
    if (kHorizon - y < ridge(x + 40, 130, 26, 52, 10, 2))
        c = Rgba{40, 50 + (kHorizon - y), 45, 255};
    return c;
}

Rgba pixel(int x, int y)
{
    Rgba c;
    if (y < kHorizon) {
        c = scene(x, y);
    } else {
        // The lake: the scene mirrored, darker, displaced by ripples; its
        // alpha changes from ripple to ripple.
        const int depth = y - kHorizon;
        const int wobble = static_cast<int>(hash(static_cast<std::uint32_t>(y), 7) % 5) - 2;
        const int mx = (x + wobble * (1 + depth / 12) + kWidth) % kWidth;
        const Rgba above = scene(mx, kHorizon - 1 - depth);
        const int ripple = static_cast<int>(hash(static_cast<std::uint32_t>(x / 6), static_cast<std::uint32_t>(y / 2)) % 90);
        c = Rgba{above.r * 3 / 5, above.g * 3 / 5, above.b * 3 / 4 + 20, 120 + ripple + depth};
    }
    // Grain.
    const int grain = static_cast<int>(hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 13) - 6;
    c.r = clamp255(c.r + grain);
    c.g = clamp255(c.g + grain);
    c.b = clamp255(c.b + grain);
    // Vignette: the alpha fades to 0 towards the corners of an ellipse.
    const std::int64_t ex = x - kWidth / 2, ey = y - kHeight / 2;
    const std::int64_t e = (ex * ex * kHeight * kHeight + ey * ey * kWidth * kWidth) * 1000 /
                           (std::int64_t{kWidth / 2} * kWidth / 2 * kHeight * kHeight);
    const int fade = e <= 700 ? 256 : e >= 1500 ? 0 : static_cast<int>((1500 - e) * 256 / 800);
    c.a = clamp255(c.a) * fade / 256;
    return c;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_photo OUT.png\n");
        return 2;
    }
    std::vector<unsigned char> rgba;
    rgba.reserve(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgba c = pixel(x, y);
            rgba.insert(rgba.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                     static_cast<unsigned char>(c.b), static_cast<unsigned char>(c.a)});
        }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[1], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "make_photo: cannot write %s: %s\n", argv[1], image.message);
        return 1;
    }
    return 0;
}
