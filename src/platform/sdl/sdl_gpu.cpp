/*
 * Implements GpuDevice on an SDL renderer. Integer handles map to streaming ARGB textures, and
 * each draw call converts vertices into SDL's form. Frames run begin_frame, then draw_triangles
 * calls, then end_frame; the optional begin_/show_ hooks can replace the start or the final
 * present. The platform reports render resets through on_reset, and the engine learns of them once
 * through device_reset.
 */
#include "platform/sdl/sdl_gpu.h"

#include <algorithm>
#include <vector>

namespace tarv {

SdlGpuDevice::~SdlGpuDevice() {
    for (auto& [handle, t] : textures_) {
        if (t.texture) SDL_DestroyTexture(t.texture);
    }
}

int SdlGpuDevice::create_texture(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!tex) return 0;
    // A freshly wrapped or never-set counter restarts at 1, so 0 is never handed out. Handles
    // still in use are skipped.
    if (next_handle_ <= 0) next_handle_ = 1;  // handles wrapped after a very long run
    while (textures_.count(next_handle_)) ++next_handle_;
    const int handle = next_handle_++;
    textures_[handle] = Texture{tex, width, height};
    return handle;
}

void SdlGpuDevice::destroy_texture(int handle) {
    auto it = textures_.find(handle);
    if (it == textures_.end()) return;
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    textures_.erase(it);
}

bool SdlGpuDevice::update_texture(int handle, const uint32_t* pixels, int pitch, Rect rect) {
    auto it = textures_.find(handle);
    if (it == textures_.end() || !pixels || pitch <= 0) return false;
    const Texture& t = it->second;
    // The rectangle is clipped to the texture. A rectangle that lies wholly outside, or is empty,
    // uploads nothing and still counts as success.
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.w, t.width), y1 = std::min(rect.y + rect.h, t.height);
    if (x1 <= x0 || y1 <= y0) return true;
    const SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    // `pixels` is the whole image, so the upload starts at the clipped corner. SDL takes the pitch
    // in bytes: 4 per 0xAARRGGBB pixel.
    const uint32_t* first = pixels + size_t(y0) * size_t(pitch) + size_t(x0);
    return SDL_UpdateTexture(t.texture, &r, first, pitch * 4) == 0;
}

void SdlGpuDevice::begin_frame(uint32_t clear_colour) {
    if (begin_) begin_();
    // The alpha byte of the clear colour is ignored, so the frame is always cleared opaque.
    SDL_SetRenderDrawColor(renderer_, Uint8(clear_colour >> 16), Uint8(clear_colour >> 8),
                           Uint8(clear_colour), 255);
    SDL_RenderClear(renderer_);
}

void SdlGpuDevice::draw_triangles(int handle, const GpuVertex* vertices, int count,
                                  GpuBlend blend) {
    if (!vertices || count < 3) return;
    SDL_Texture* tex = nullptr;
    // Handle 0 draws untextured, with colour only. A nonzero handle that is unknown, for example
    // one dropped by a device loss, draws nothing.
    if (handle != 0) {
        auto it = textures_.find(handle);
        if (it == textures_.end()) return;
        tex = it->second.texture;
    }
    const SDL_BlendMode mode = blend == GpuBlend::add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    if (tex) SDL_SetTextureBlendMode(tex, mode);
    SDL_SetRenderDrawBlendMode(renderer_, mode);
    // A trailing partial triangle is dropped: 8 vertices draw 6, which is two triangles.
    std::vector<SDL_Vertex> v(size_t(count - count % 3));
    for (size_t i = 0; i < v.size(); ++i) {
        const GpuVertex& g = vertices[i];
        v[i].position = SDL_FPoint{g.x, g.y};
        // 0xAARRGGBB is split into SDL's separate red, green, blue and alpha bytes.
        v[i].color = SDL_Color{Uint8(g.colour >> 16), Uint8(g.colour >> 8), Uint8(g.colour),
                               Uint8(g.colour >> 24)};
        v[i].tex_coord = SDL_FPoint{g.u, g.v};
    }
    SDL_RenderGeometry(renderer_, tex, v.data(), int(v.size()), nullptr, 0);
}

void SdlGpuDevice::end_frame() {
    if (show_)
        show_();
    else
        SDL_RenderPresent(renderer_);
}

bool SdlGpuDevice::device_reset() {
    // The flag is cleared as it is read, so a single reset is reported exactly once.
    const bool was = reset_;
    reset_ = false;
    return was;
}

void SdlGpuDevice::on_reset(bool device_lost) {
    reset_ = true;
    // When only the render targets were reset, the textures are kept. On a device loss every
    // handle becomes invalid, but the handle counter carries on.
    if (!device_lost) return;
    for (auto& [handle, t] : textures_) {
        if (t.texture) SDL_DestroyTexture(t.texture);
    }
    textures_.clear();
}

}  // namespace tarv
