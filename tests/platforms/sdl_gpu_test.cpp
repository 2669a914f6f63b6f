// The SDL device on SDL's software renderer, drawing into a surface: the
// quads the gpu back-end gives it (texel centres at the corners, so a frame
// that fills its texture reaches half a texel past 1) are drawn, texel for
// pixel where unscaled.
#include "platforms/sdl/sdl_gpu.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tarv {
namespace {

constexpr uint32_t kClear = 0xFF000040u;

struct SurfaceDevice {
    SurfaceDevice() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 80, 60, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (renderer) device = std::make_unique<SdlGpuDevice>(renderer, nullptr, nullptr);
    }
    ~SurfaceDevice() {
        device.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    uint32_t at(int x, int y) const {
        return static_cast<const uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x] |
               0xFF000000u;
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlGpuDevice> device;
};

// A texture of tw x th whose texel (i, j) tells its place.
int patterned_texture(SdlGpuDevice& device, int tw, int th) {
    const int handle = device.create_texture(tw, th);
    std::vector<uint32_t> texels(size_t(tw) * size_t(th));
    for (int j = 0; j < th; ++j) {
        for (int i = 0; i < tw; ++i) texels[size_t(j * tw + i)] = 0xFF000000u | i << 18 | j << 10;
    }
    device.update_texture(handle, texels.data(), tw, Rect{0, 0, tw, th});
    return handle;
}

// The quad of a sprite showing the source rectangle s of a tw x th texture
// at (x, y), w x h, as the gpu back-end draws it.
void draw(SdlGpuDevice& device, int handle, Rect s, int tw, int th, float x, float y, float w,
          float h) {
    const float u0 = (float(s.x) + 0.5f) / float(tw), u1 = (float(s.x + s.w) + 0.5f) / float(tw);
    const float v0 = (float(s.y) + 0.5f) / float(th), v1 = (float(s.y + s.h) + 0.5f) / float(th);
    const GpuVertex tl{x, y, 0xFFFFFFFFu, u0, v0}, tr{x + w, y, 0xFFFFFFFFu, u1, v0},
        bl{x, y + h, 0xFFFFFFFFu, u0, v1}, br{x + w, y + h, 0xFFFFFFFFu, u1, v1};
    const GpuVertex v[6] = {tl, tr, bl, tr, br, bl};
    device.draw_triangles(handle, v, 6, GpuBlend::alpha);
}

TEST(SdlGpuDevice, UnscaledQuadsShowTheirTexelsOneToOne) {
    SurfaceDevice s;
    ASSERT_TRUE(s.device) << SDL_GetError();
    // A frame filling its power-of-two texture, and a part of a smaller
    // frame's texture.
    const int whole = patterned_texture(*s.device, 32, 16);
    const int part = patterned_texture(*s.device, 64, 32);
    s.device->begin_frame(kClear);
    draw(*s.device, whole, Rect{0, 0, 32, 16}, 32, 16, 5, 7, 32, 16);
    draw(*s.device, part, Rect{10, 3, 20, 12}, 64, 32, 45, 30, 20, 12);
    s.device->end_frame();
    auto texel = [](int i, int j) { return 0xFF000000u | uint32_t(i) << 18 | uint32_t(j) << 10; };
    int wrong = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            uint32_t want = kClear;
            if (x >= 5 && x < 37 && y >= 7 && y < 23) want = texel(x - 5, y - 7);
            if (x >= 45 && x < 65 && y >= 30 && y < 42) want = texel(x - 35, y - 27);
            if (s.at(x, y) != want && ++wrong <= 3) {
                ADD_FAILURE() << x << "," << y << ": " << std::hex << s.at(x, y) << " not " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(SdlGpuDevice, ScaledAndTurnedQuadsAreDrawnNotRefused) {
    SurfaceDevice s;
    ASSERT_TRUE(s.device) << SDL_GetError();
    const int handle = s.device->create_texture(16, 16);
    const std::vector<uint32_t> red(256, 0xFFFF0000u);
    s.device->update_texture(handle, red.data(), 16, Rect{0, 0, 16, 16});
    s.device->begin_frame(kClear);
    draw(*s.device, handle, Rect{0, 0, 16, 16}, 16, 16, 4, 4, 32, 32);  // twice the size
    // Turned a little: corners off the pixel grid.
    const GpuVertex tl{50.3f, 10.0f, 0xFFFFFFFFu, 0.5f / 16, 0.5f / 16},
        tr{66.0f, 10.7f, 0xFFFFFFFFu, 16.5f / 16, 0.5f / 16},
        bl{49.6f, 26.0f, 0xFFFFFFFFu, 0.5f / 16, 16.5f / 16},
        br{65.3f, 26.7f, 0xFFFFFFFFu, 16.5f / 16, 16.5f / 16};
    const GpuVertex v[6] = {tl, tr, bl, tr, br, bl};
    s.device->draw_triangles(handle, v, 6, GpuBlend::alpha);
    s.device->end_frame();
    for (int y = 6; y < 34; ++y) {
        for (int x = 6; x < 34; ++x) ASSERT_EQ(s.at(x, y), 0xFFFF0000u) << x << "," << y;
    }
    for (int y = 13; y < 24; ++y) {
        for (int x = 53; x < 63; ++x) ASSERT_EQ(s.at(x, y), 0xFFFF0000u) << x << "," << y;
    }
    EXPECT_EQ(s.at(2, 2), kClear);
}

}  // namespace
}  // namespace tarv
