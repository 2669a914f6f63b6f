#include "screen/gpu_textures.h"

#include "engine.h"
#include "gfx/blend_common.h"
#include "platform/platform.h"

namespace tarv {
namespace {
constexpr int kMaxTextureSide = 8192;
}

int texture_side(int n, int limit) {
    int side = 1;
    while (side < n && side < limit) side <<= 1;
    return side;
}

void frame_to_texels(const Frame& frame, int alpha_add, int tw, int th,
                     std::vector<uint32_t>& texels) {
    texels.assign(size_t(tw) * size_t(th), 0);
    if (!drawable(frame)) return;
    bool sample = tw < frame.width || th < frame.height;
    int cw = sample ? tw : frame.width, ch = sample ? th : frame.height;
    for (int j = 0; j < ch; ++j) {
        int fy = sample ? int(int64_t(frame.height) * j / th) : j;
        for (int i = 0; i < cw; ++i) {
            int fx = sample ? int(int64_t(frame.width) * i / tw) : i;
            uint32_t t;
            if (frame.bpp == 8) {
                uint32_t index = row_at(frame, fy)[fx];
                t = ((index + uint32_t(alpha_add)) & 0xFF) << 24;
            } else {
                uint32_t c = colour_at(frame, fx, fy);
                if (frame.has_alpha) {
                    t = c;
                } else {
                    t = c | 0xFF000000u;
                    if (t == 0xFF00FF00u) t = 0;
                }
            }
            texels[size_t(j) * size_t(tw) + size_t(i)] = t;
        }
    }
}

bool frame_texture_upload(GpuDevice& device, Frame& frame, int alpha_add) {
    if (frame.width <= 0 || frame.height <= 0) return false;
    int tw = texture_side(frame.width, kMaxTextureSide);
    int th = texture_side(frame.height, kMaxTextureSide);
    if (frame.texture == 0) {
        frame.texture = device.create_texture(tw, th);
        if (frame.texture == 0) return false;
    }
    std::vector<uint32_t> texels;
    frame_to_texels(frame, alpha_add, tw, th, texels);
    device.update_texture(frame.texture, texels.data(), tw, Rect{0, 0, tw, th});
    frame.dirty = 0;
    return true;
}

void frame_textures_release(Engine& engine) {
    GpuDevice* device = engine.platform.gpu_device();
    for (auto& slot : engine.frames.slots) {
        if (!slot) continue;
        if (slot->texture && device) device->destroy_texture(slot->texture);
        slot->texture = 0;
        slot->dirty = 1;
    }
}

}  // namespace tarv
