// A GPU device that draws nothing: it records texture creates, uploads and
// destroys and the triangles of each scene, and can replay the last scene
// into a picture so that it can be compared with the software path.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "platforms/headless/headless_platform.h"

namespace tarv::gpu_test {

class RecordingGpuDevice : public GpuDevice {
  public:
    struct Texture {
        int width = 0, height = 0;
        std::vector<uint32_t> texels;
    };
    struct Draw {
        int handle = 0;
        GpuBlend blend = GpuBlend::alpha;
        std::vector<GpuVertex> vertices;
    };

    int create_texture(int width, int height) override {
        const int handle = next_handle_++;
        textures[handle] = Texture{width, height, std::vector<uint32_t>(size_t(width) * height)};
        created.push_back(handle);
        return handle;
    }
    void destroy_texture(int handle) override {
        if (textures.erase(handle)) destroyed.push_back(handle);
    }
    bool update_texture(int handle, const uint32_t* pixels, int pitch, Rect rect) override {
        auto it = textures.find(handle);
        if (it == textures.end()) return false;
        Texture& t = it->second;
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            for (int x = rect.x; x < rect.x + rect.w; ++x) {
                t.texels[size_t(y) * size_t(t.width) + size_t(x)] =
                    pixels[size_t(y) * size_t(pitch) + size_t(x)];
            }
        }
        updated.push_back(handle);
        return true;
    }
    void begin_frame(uint32_t colour) override {
        ++scenes_begun;
        clear_colour = colour;
        draws.clear();
    }
    void draw_triangles(int handle, const GpuVertex* v, int count, GpuBlend blend) override {
        draws.push_back(Draw{handle, blend, std::vector<GpuVertex>(v, v + count)});
    }
    void end_frame() override { ++scenes_ended; }
    bool device_reset() override { return std::exchange(reset_pending, false); }

    // Forgets what was recorded so far (the textures stay).
    void clear_log() {
        created.clear();
        updated.clear();
        destroyed.clear();
        draws.clear();
        scenes_begun = scenes_ended = 0;
    }

    // The last scene drawn into a w x h picture (top-down 0xAARRGGBB).
    // Quads must be axis-aligned: six vertices, the first the top-left
    // corner and the fifth the bottom-right one. Pixels are sampled at their
    // integer positions, where a texel's centre lies half a texel in.
    std::vector<uint32_t> picture(int w, int h) const {
        std::vector<uint32_t> out(size_t(w) * size_t(h), clear_colour);
        for (const Draw& d : draws) {
            auto it = textures.find(d.handle);
            if (it == textures.end()) continue;
            for (size_t q = 0; q + 6 <= d.vertices.size(); q += 6) {
                draw_quad(it->second, d.vertices[q], d.vertices[q + 4], d.blend, w, h, out);
            }
        }
        return out;
    }

    std::map<int, Texture> textures;
    std::vector<int> created, updated, destroyed;
    std::vector<Draw> draws;  // of the last scene
    int scenes_begun = 0, scenes_ended = 0;
    uint32_t clear_colour = 0;
    bool reset_pending = false;

  private:
    static void draw_quad(const Texture& t, const GpuVertex& a, const GpuVertex& b, GpuBlend blend,
                          int w, int h, std::vector<uint32_t>& out) {
        const int x0 = int(a.x), y0 = int(a.y), x1 = int(b.x), y1 = int(b.y);
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y) {
            const float v = a.v + (b.v - a.v) * float(y - y0) / float(y1 - y0);
            const int ty = std::clamp(int(std::floor(v * float(t.height))), 0, t.height - 1);
            for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
                const float u = a.u + (b.u - a.u) * float(x - x0) / float(x1 - x0);
                const int tx = std::clamp(int(std::floor(u * float(t.width))), 0, t.width - 1);
                const uint32_t texel = t.texels[size_t(ty) * size_t(t.width) + size_t(tx)];
                uint32_t& dst = out[size_t(y) * size_t(w) + size_t(x)];
                dst = blend_pixel(dst, texel, (texel >> 24) * (a.colour >> 24) / 255, blend);
            }
        }
    }
    static uint32_t blend_pixel(uint32_t dst, uint32_t src, uint32_t alpha, GpuBlend blend) {
        uint32_t result = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
            const uint32_t c = blend == GpuBlend::add ? std::min(255u, d + s * alpha / 255)
                                                      : (s * alpha + d * (255 - alpha)) / 255;
            result |= c << shift;
        }
        return result;
    }

    int next_handle_ = 1;
};

// A headless platform with the recording device as its window's device.
class GpuTestPlatform : public HeadlessPlatform {
  public:
    GpuDevice* gpu_device() override { return has_device ? &device : nullptr; }

    RecordingGpuDevice device;
    bool has_device = true;
};

}  // namespace tarv::gpu_test
