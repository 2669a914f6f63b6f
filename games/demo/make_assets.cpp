// Makes the demo game's media. Pictures are drawn and written in the formats
// the engine loads: the background as FD data, the star as FE data with alpha, the
// ball as a 32-bit BMP with alpha and the button as a 24-bit BMP. Every
// file is named .bmp because scripts load pictures by that name whatever
// their content. The sounds are made by demo_sounds.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "demo_sounds.h"
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"

namespace {

using Pixels = std::vector<uint32_t>;

uint32_t argb(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Pixels are stored bottom row first, as frames hold them.
void put(Pixels& p, int w, int h, int x, int y, uint32_t c) {
    p[size_t(h - 1 - y) * size_t(w) + size_t(x)] = c;
}

Pixels background(int w, int h) {
    Pixels p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int r = 20 + y * 60 / h, g = 30 + y * 90 / h, b = 90 + y * 120 / h;
            // A soft grid of hills so the raster wave and movement are visible.
            double hill = std::sin(x * 0.02) * 30 + std::sin(x * 0.051 + 1.0) * 18 + h * 0.72;
            if (y > hill) {
                r = 30 + (x * 7 % 40);
                g = 90 + int(20 * std::sin(y * 0.1));
                b = 50;
            }
            if ((x % 64 == 0 || y % 64 == 0) && y < hill) {
                r += 20;
                g += 20;
                b += 20;
            }
            put(p, w, h, x, y, argb(255, r, g, b));
        }
    }
    return p;
}

Pixels ball(int size) {
    Pixels p(size_t(size) * size_t(size), 0);
    double c = (size - 1) / 2.0, rad = size / 2.0 - 1;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x - c, y - c);
            if (d > rad) continue;
            double light = 1.0 - std::hypot(x - c * 0.7, y - c * 0.7) / (size * 0.9);
            int a = d > rad - 1.5 ? int(255 * (rad - d) / 1.5) : 255;
            int v = std::clamp(int(255 * light), 0, 255);
            put(p, size, size, x, y, argb(std::clamp(a, 1, 255), v, v / 3 + 40, 255 - v / 2));
        }
    }
    return p;
}

Pixels star(int size) {
    Pixels p(size_t(size) * size_t(size), 0);
    double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double dx = x - c, dy = y - c, d = std::hypot(dx, dy), ang = std::atan2(dy, dx);
            double edge = (size / 2.0 - 2) * (0.55 + 0.45 * std::cos(5 * ang));
            if (d > edge) continue;
            int a = std::clamp(int(255 * (1.0 - d / (edge + 1))) + 60, 0, 255);
            put(p, size, size, x, y, argb(a, 255, 220 - int(d * 2), 60));
        }
    }
    return p;
}

Pixels button(int w, int h) {
    Pixels p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool border = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
            int shade = 140 + 60 * (h - y) / h;
            put(p, w, h, x, y,
                border ? argb(255, 250, 250, 250) : argb(255, shade / 3, shade / 2, shade));
        }
    }
    return p;
}

bool write(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return false;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets OUTDIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    bool ok = write(dir / "bg.bmp", tarv::encode_fd(640, 480, background(640, 480), false)) &&
              write(dir / "star.bmp", tarv::encode_fe(64, 64, star(64), true)) &&
              write(dir / "ball.bmp", tarv::encode_bmp(48, 48, ball(48))) &&
              write(dir / "button.bmp", tarv::encode_bmp(160, 48, button(160, 48))) &&
              demo::write_sounds(dir);
    if (!ok) {
        std::fprintf(stderr, "make_assets: could not write the pictures and sounds to %s\n",
                     argv[1]);
        return 1;
    }
    return 0;
}
