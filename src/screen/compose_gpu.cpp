// GPU composition: every sprite of the draw list a textured quad, redrawn
// whole each time; additive for blend kinds 1 and 8; masked sprites use a
// texture that combines the mask's alpha with the sprite's colours.
#include <cmath>
#include <vector>

#include "gfx/blend_common.h"
#include "gfx/frame_store.h"
#include "movie/movie_player.h"
#include "screen/compose.h"
#include "screen/gpu_textures.h"
#include "screen/movie_layer.h"
#include "screen/screen_view.h"
#include "screen/sprites.h"

namespace tarv {
namespace {

// The alpha multiplier of the masked draw, by the third mask parameter.
int mask_multiplier(int p3) {
    if (p3 >= 14) return 16;
    if (p3 >= 7) return 8;
    if (p3 >= 4) return 4;
    if (p3 >= 2) return 2;
    return 1;
}

// Texels of a masked sprite: the sprite's colours with the mask's alpha
// (plus the alpha add p2), raised or lowered by p1 and multiplied by p3.
void masked_texels(const Frame& frame, const Frame& mask, const Sprite& sp, int tw, int th,
                   std::vector<uint32_t>& out) {
    std::vector<uint32_t> colours, alphas;
    frame_to_texels(frame, 0, tw, th, colours);
    frame_to_texels(mask, sp.mask_param2, tw, th, alphas);
    int p1 = sp.mask_param1, mult = mask_multiplier(sp.mask_param3);
    out.resize(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        int a = int(alphas[i] >> 24);
        a = p1 < 0 ? std::max(0, a - std::min(-p1, 255)) : std::min(255, a + std::min(p1, 255));
        a = std::min(255, a * mult);
        out[i] = (colours[i] & 0x00FFFFFFu) | uint32_t(a) << 24;
    }
}

void quad(const ScreenState& s, const Sprite& sp, int tw, int th, uint32_t colour,
          GpuVertex (&v)[6]) {
    int X, Y;
    sprite_screen_position(s, sp, X, Y);
    X += s.centre_x;
    Y += s.centre_y;
    float u0 = (float(sp.src_x) + 0.5f) / float(tw),
          u1 = (float(sp.src_x + sp.src_w) + 0.5f) / float(tw);
    float v0 = (float(sp.src_y) + 0.5f) / float(th),
          v1 = (float(sp.src_y + sp.src_h) + 0.5f) / float(th);
    float px[4] = {float(X), float(X + sp.w), float(X), float(X + sp.w)};
    float py[4] = {float(Y), float(Y), float(Y + sp.h), float(Y + sp.h)};
    if (sp.angle != 0.0f) {
        float cx = float(X + sp.w / 2), cy = float(Y + sp.h / 2);
        float c = std::cos(sp.angle), sn = std::sin(sp.angle);
        for (int k = 0; k < 4; ++k) {
            float u = px[k] - cx, w = py[k] - cy;
            px[k] = cx + u * c - w * sn;
            py[k] = cy + u * sn + w * c;
        }
    }
    GpuVertex corners[4] = {{px[0], py[0], colour, u0, v0},
                            {px[1], py[1], colour, u1, v0},
                            {px[2], py[2], colour, u0, v1},
                            {px[3], py[3], colour, u1, v1}};
    v[0] = corners[0];
    v[1] = corners[1];
    v[2] = corners[2];
    v[3] = corners[1];
    v[4] = corners[3];
    v[5] = corners[2];
}

}  // namespace

ComposeResult compose_gpu(const ScreenView& v, GpuDevice& device, FrameTextures& textures,
                          MovieTexture& movie) {
    ScreenState& s = v.screen;
    if (dirty_empty(s)) return ComposeResult::nothing;
    mark_screen_dirty(s);
    device.begin_frame(0xFF000000u);
    std::vector<uint32_t> texels;
    // A movie over the whole picture hides every sprite: only it is drawn.
    const bool covered =
        movie_covers(v.movie.picture(), s.screen->image.width, s.screen->image.height);
    const WalkEnd end = covered ? WalkEnd::end : walk_draw_list(s, [&](int, const Sprite& sp) {
        Frame* f = sprite_frame(v.frames, sp);
        int kind = sp.blend_kind();
        int a = sprite_opacity(s, sp);
        if (f && a > 0 && (kind == 0 || kind == 1 || kind == 8)) {
            int tw = texture_side(f->width, 8192), th = texture_side(f->height, 8192);
            Frame* mask = kind == 0 && sp.mask_frame >= 0 ? v.frames.at(sp.mask_frame) : nullptr;
            GpuVertex v[6];
            if (mask) {
                int handle = device.create_texture(tw, th);
                if (handle) {
                    masked_texels(*f, *mask, sp, tw, th, texels);
                    device.update_texture(handle, texels.data(), tw, Rect{0, 0, tw, th});
                    quad(s, sp, tw, th, 0xFFFFFFFFu, v);
                    device.draw_triangles(handle, v, 6, GpuBlend::alpha);
                    device.destroy_texture(handle);
                }
            } else if (int handle = textures.prepare(device, *f)) {
                quad(s, sp, tw, th, uint32_t(a) << 24 | 0x00FFFFFFu, v);
                device.draw_triangles(handle, v, 6, kind == 0 ? GpuBlend::alpha : GpuBlend::add);
            }
        }
        return true;
    });
    if (end == WalkEnd::loop) return ComposeResult::link_loop;
    movie.draw(device, v.movie.picture(), s.centre_x, s.centre_y);
    device.end_frame();
    return ComposeResult::present;
}

}  // namespace tarv
