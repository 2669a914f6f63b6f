#include "platforms/sdl/sdl_gpu.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tarv {
namespace {

// SDL puts a pixel's centre half a pixel in from its corner; the device's
// callers put it on the whole coordinate.
constexpr float kPixelCentre = 0.5f;

// A texture coordinate of a texture `size` texels wide in the SDL texture
// that has `border` texels around it, kept within 0..1 (NaN becomes 0).
float inside_border(float t, int size, int border) {
    const float inside = (t * float(size) + float(border)) / float(size + 2 * border);
    if (!(inside >= 0.0f)) return 0.0f;
    return std::min(inside, 1.0f);
}

// Whether six vertices are a quad that shows the texels of a texture of
// tw x th one to one at whole-pixel places, and then its rectangles: two
// triangles (top left, top right, bottom left; top right, bottom right,
// bottom left) in one colour, each pixel's centre on a texel's centre. Such
// a quad is a plain copy, and SDL's copy is exact on every renderer (its
// software renderer turns geometry into a copy with sizes rounded down).
bool one_to_one(const GpuVertex* v, int count, int tw, int th, SDL_Rect& src, SDL_Rect& dst) {
    if (count != 6) return false;
    auto same = [](const GpuVertex& a, const GpuVertex& b) {
        return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v && a.colour == b.colour;
    };
    const GpuVertex &tl = v[0], &tr = v[1], &bl = v[2], &br = v[4];
    if (!same(tr, v[3]) || !same(bl, v[5])) return false;
    if (tl.colour != tr.colour || tl.colour != bl.colour || tl.colour != br.colour) return false;
    if (tl.y != tr.y || tl.x != bl.x || br.x != tr.x || br.y != bl.y) return false;
    if (tl.u != bl.u || tr.u != br.u || tl.v != tr.v || bl.v != br.v) return false;
    // Whole numbers within a 64th, and in a range where that means something.
    auto whole = [](float f, int& out) {
        if (!(std::fabs(f) < 1e7f)) return false;
        const float r = std::round(f);
        out = int(r);
        return std::fabs(f - r) < 1.0f / 64;
    };
    int x, y, w, h, sx, sy, sw, sh;
    if (!whole(tl.x, x) || !whole(tl.y, y) || !whole(br.x - tl.x, w) || !whole(br.y - tl.y, h) ||
        !whole(tl.u * float(tw) - kPixelCentre, sx) ||
        !whole(tl.v * float(th) - kPixelCentre, sy) || !whole((br.u - tl.u) * float(tw), sw) ||
        !whole((br.v - tl.v) * float(th), sh)) {
        return false;
    }
    if (w <= 0 || h <= 0 || sw != w || sh != h) return false;
    if (sx < 0 || sy < 0 || sx > tw - w || sy > th - h) return false;
    src = SDL_Rect{sx, sy, w, h};
    dst = SDL_Rect{x, y, w, h};
    return true;
}

}  // namespace

SdlGpuDevice::~SdlGpuDevice() {
    for (auto& [handle, t] : textures_) {
        if (t.texture) SDL_DestroyTexture(t.texture);
    }
}

int SdlGpuDevice::create_texture(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // The border stands in for sampling outside the texture; a texture too
    // large for one falls back to SDL's edge clamping.
    int border = 1;
    SDL_Texture* tex = nullptr;
    if (width <= INT_MAX - 2 && height <= INT_MAX - 2) {
        tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                width + 2, height + 2);
    }
    if (!tex) {
        border = 0;
        tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
    }
    if (!tex) return 0;
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    if (border) {
        // A row of zeros, read as the top and bottom rows and, one texel a
        // row, as the left and right columns.
        const std::vector<uint32_t> clear(size_t(std::max(width, height)) + 2, 0);
        const SDL_Rect rows[2] = {{0, 0, width + 2, 1}, {0, height + 1, width + 2, 1}};
        const SDL_Rect columns[2] = {{0, 1, 1, height}, {width + 1, 1, 1, height}};
        for (const SDL_Rect& r : rows) SDL_UpdateTexture(tex, &r, clear.data(), (width + 2) * 4);
        for (const SDL_Rect& r : columns) SDL_UpdateTexture(tex, &r, clear.data(), 4);
    }
    if (next_handle_ <= 0) next_handle_ = 1;  // handles wrapped after a very long run
    while (textures_.count(next_handle_)) ++next_handle_;
    const int handle = next_handle_++;
    textures_[handle] = Texture{tex, width, height, border};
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
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.w, t.width), y1 = std::min(rect.y + rect.h, t.height);
    if (x1 <= x0 || y1 <= y0) return true;
    const SDL_Rect r{x0 + t.border, y0 + t.border, x1 - x0, y1 - y0};
    const uint32_t* first = pixels + size_t(y0) * size_t(pitch) + size_t(x0);
    return SDL_UpdateTexture(t.texture, &r, first, pitch * 4) == 0;
}

void SdlGpuDevice::begin_frame(uint32_t clear_colour) {
    if (begin_) begin_();
    SDL_SetRenderDrawColor(renderer_, Uint8(clear_colour >> 16), Uint8(clear_colour >> 8),
                           Uint8(clear_colour), 255);
    SDL_RenderClear(renderer_);
}

void SdlGpuDevice::draw_triangles(int handle, const GpuVertex* vertices, int count,
                                  GpuBlend blend) {
    if (!vertices || count < 3) return;
    const Texture* t = nullptr;
    if (handle != 0) {
        auto it = textures_.find(handle);
        if (it == textures_.end()) return;
        t = &it->second;
    }
    const SDL_BlendMode mode = blend == GpuBlend::add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    if (t) SDL_SetTextureBlendMode(t->texture, mode);
    SDL_SetRenderDrawBlendMode(renderer_, mode);
    SDL_Rect src, dst;
    if (t && one_to_one(vertices, count, t->width, t->height, src, dst)) {
        const uint32_t c = vertices[0].colour;
        SDL_SetTextureColorMod(t->texture, Uint8(c >> 16), Uint8(c >> 8), Uint8(c));
        SDL_SetTextureAlphaMod(t->texture, Uint8(c >> 24));
        src.x += t->border;
        src.y += t->border;
        report(SDL_RenderCopy(renderer_, t->texture, &src, &dst));
        return;
    }
    std::vector<SDL_Vertex> v(size_t(count - count % 3));
    for (size_t i = 0; i < v.size(); ++i) {
        const GpuVertex& g = vertices[i];
        v[i].position = SDL_FPoint{g.x + kPixelCentre, g.y + kPixelCentre};
        v[i].color = SDL_Color{Uint8(g.colour >> 16), Uint8(g.colour >> 8), Uint8(g.colour),
                               Uint8(g.colour >> 24)};
        if (t) {
            v[i].tex_coord = SDL_FPoint{inside_border(g.u, t->width, t->border),
                                        inside_border(g.v, t->height, t->border)};
        } else {
            v[i].tex_coord = SDL_FPoint{0, 0};
        }
    }
    report(SDL_RenderGeometry(renderer_, t ? t->texture : nullptr, v.data(), int(v.size()), nullptr,
                              0));
}

void SdlGpuDevice::report(int sdl_result) {
    // Once: a renderer that refuses one draw usually refuses them all.
    if (sdl_result == 0 || draw_failed_) return;
    draw_failed_ = true;
    std::fprintf(stderr, "tarv: the gpu display could not draw: %s\n", SDL_GetError());
}

void SdlGpuDevice::end_frame() {
    if (show_)
        show_();
    else
        SDL_RenderPresent(renderer_);
}

bool SdlGpuDevice::device_reset() {
    const bool was = reset_;
    reset_ = false;
    return was;
}

void SdlGpuDevice::on_reset(bool device_lost) {
    reset_ = true;
    if (!device_lost) return;
    for (auto& [handle, t] : textures_) {
        if (t.texture) SDL_DestroyTexture(t.texture);
    }
    textures_.clear();
}

}  // namespace tarv
