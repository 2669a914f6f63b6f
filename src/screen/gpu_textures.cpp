/*
 * Keeps one device texture per frame, keyed by the frame's address, and refreshes it from the
 * frame's pixels when the frame is dirty. prepare sizes the texture to powers of two with
 * texture_side and recreates it when those sides change. It then converts the pixels with
 * frame_to_texels into a reused buffer and uploads the whole texture. release or release_all has
 * to run before a frame record is reused, because the map is keyed only by address.
 */
#include "screen/gpu_textures.h"

#include "gfx/blend_common.h"
#include "gfx/frame.h"
#include "platform/platform.h"

namespace tarv {
namespace {
constexpr int kMaxTextureSide = 8192;
}

int texture_side(int n, int limit) {
    // Doubling stops at the first power of two not below n, or once limit is reached. For example,
    // n 600 gives 1024, n 20000 with limit 8192 gives 8192, and n 0 gives 1.
    int side = 1;
    while (side < n && side < limit) side <<= 1;
    return side;
}

void frame_to_texels(const Frame& frame, int alpha_add, int tw, int th,
                     std::vector<uint32_t>& texels) {
    texels.assign(size_t(tw) * size_t(th), 0);
    if (!drawable(frame)) return;
    // When either side of the texture was capped below the frame, both axes are nearest-sampled
    // across the whole texture. Otherwise the frame is copied pixel for pixel into the top-left
    // corner, and the rest of the texture stays 0.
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

int FrameTextures::prepare(GpuDevice& device, Frame& frame) {
    auto it = textures_.find(&frame);
    if (it != textures_.end() && !frame.dirty) return it->second.handle;
    if (frame.width <= 0 || frame.height <= 0) return 0;
    const int tw = texture_side(frame.width, kMaxTextureSide);
    const int th = texture_side(frame.height, kMaxTextureSide);
    if (it != textures_.end() && (it->second.width != tw || it->second.height != th)) {
        device.destroy_texture(it->second.handle);
        textures_.erase(it);
        it = textures_.end();
    }
    if (it == textures_.end()) {
        const int handle = device.create_texture(tw, th);
        // A failed creation returns 0 without clearing dirty, so the next prepare tries again.
        if (handle == 0) return 0;
        it = textures_.emplace(&frame, Texture{handle, tw, th}).first;
    }
    frame_to_texels(frame, 0, tw, th, texels_);
    device.update_texture(it->second.handle, texels_.data(), tw, Rect{0, 0, tw, th});
    frame.dirty = 0;
    return it->second.handle;
}

void FrameTextures::release(GpuDevice* device, const Frame& frame) {
    auto it = textures_.find(&frame);
    if (it == textures_.end()) return;
    if (device) device->destroy_texture(it->second.handle);
    textures_.erase(it);
}

void FrameTextures::release_all(GpuDevice* device) {
    if (device) {
        for (const auto& [frame, texture] : textures_) device->destroy_texture(texture.handle);
    }
    textures_.clear();
}

int FrameTextures::handle(const Frame& frame) const {
    auto it = textures_.find(&frame);
    return it == textures_.end() ? 0 : it->second.handle;
}

}  // namespace tarv
