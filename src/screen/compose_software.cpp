// Software composition: the draw list drawn into the screen image. Only the
// dirty rectangle is cleared and presented; every pixel inside it is
// recomposed from the sprites, so the result there is the same as clearing
// and composing the whole image.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "gfx/blend_copy.h"
#include "gfx/frame_ops.h"
#include "gfx/frame_store.h"
#include "gfx/image_codec.h"
#include "gfx/plot.h"
#include "gfx/transform_copy.h"
#include "gfx/zoom_copy.h"
#include "movie/movie_player.h"
#include "platform/platform.h"
#include "screen/compose.h"
#include "screen/movie_layer.h"
#include "screen/screen_view.h"
#include "screen/sprite_blend.h"
#include "screen/sprites.h"

namespace tarv {
namespace {

enum class Mode { opaque, keyed };

// The dirty rectangle being recomposed. Drawing into the screen image
// never widens it: the image is shown by no sprite, and the copies below are
// given no touch report.
struct DirtyBox {
    int left, right, top, bottom;
};

DirtyBox dirty_box(const ScreenState& s) {
    return {s.dirty_left, s.dirty_right, s.dirty_top, s.dirty_bottom};
}

int floored_mod(int v, int m) {
    if (m <= 0) return v;
    int r = v % m;
    return r < 0 ? r + m : r;
}

// Kind 0 at another size with an opacity below 255: nearest-neighbour
// stepping, each pixel's alpha byte scaled by the opacity, then plotted.
void zoom_with_opacity(FrameAt to, Extent dsize, SourceAt from, Extent ssize, int a,
                       const DirtyBox& clip) {
    Frame& dst = to.frame;
    const Frame& src = from.frame;
    const int dx = to.x, dy = to.y, dw = dsize.w, dh = dsize.h;
    const int sx = from.x, sy = from.y, sw = ssize.w, sh = ssize.h;
    if (dw <= 0 || dh <= 0) return;
    const bool skip_clear = src.bpp == 32 && src.has_alpha;
    int x0 = std::max({dx, clip.left, 0}), x1 = std::min({dx + dw, clip.right + 1, dst.width});
    int y0 = std::max({dy, clip.top, 0}), y1 = std::min({dy + dh, clip.bottom + 1, dst.height});
    for (int y = y0; y < y1; ++y) {
        int64_t j = y - dy;
        int64_t py = sy + (j * sh >= 0 ? j * sh / dh : -((-j * sh + dh - 1) / dh));
        for (int x = x0; x < x1; ++x) {
            int64_t i = x - dx;
            int64_t px = sx + (i * sw >= 0 ? i * sw / dw : -((-i * sw + dw - 1) / dw));
            if (px < 0 || py < 0 || px >= src.width || py >= src.height) continue;
            uint32_t c = pixel_colour(src, int(px), int(py));
            // A transparent pixel of an alpha frame stays transparent; written
            // "as is" it would paint the sprite's empty corners black.
            if (skip_clear && (c >> 24) == 0) continue;
            uint32_t alpha = (c >> 24) * uint32_t(a) / 255;
            put_pixel(dst, x, y, (c & 0x00FFFFFF) | (alpha << 24));
        }
    }
}

// Two triangles split along the top-right to bottom-left diagonal. Only the
// additive kind blends with the sprite's opacity; the others copy opaquely.
void draw_rotated(Frame& screen, const Sprite& sp, const Frame& frame, int X, int Y, int a) {
    float hw = float(sp.w - 1) * 0.5f, hh = float(sp.h - 1) * 0.5f;
    float cx = float(X) + hw, cy = float(Y) + hh;
    float c = std::cos(sp.angle), s = std::sin(sp.angle);
    auto corner = [&](float u, float v, float& ox, float& oy) {
        ox = cx + u * c - v * s;
        oy = cy + u * s + v * c;
    };
    float tlx, tly, trx, try_, blx, bly, brx, bry;
    corner(-hw, -hh, tlx, tly);
    corner(hw, -hh, trx, try_);
    corner(-hw, hh, blx, bly);
    corner(hw, hh, brx, bry);
    float sx0 = float(sp.src_x), sy0 = float(sp.src_y);
    float sx1 = float(sp.src_x + sp.src_w - 1), sy1 = float(sp.src_y + sp.src_h - 1);
    int opacity = sp.blend_kind() == 1 ? a : 255;
    triangle_copy(screen, {{tlx, tly}, {trx, try_}, {blx, bly}}, frame,
                  {{sx0, sy0}, {sx1, sy0}, {sx0, sy1}}, nullptr, opacity);
    triangle_copy(screen, {{trx, try_}, {blx, bly}, {brx, bry}}, frame,
                  {{sx1, sy0}, {sx0, sy1}, {sx1, sy1}}, nullptr, opacity);
}

// Kind 0 at the source size: clipped to the screen, the frame and the dirty
// rectangle in that order, then copied, keyed or blended.
void draw_same_size(Frame& screen, const Sprite& sp, const Frame& frame, int X, int Y, int a,
                    Mode mode, const DirtyBox& d) {
    int sx = sp.src_x, sy = sp.src_y, w = sp.src_w, h = sp.src_h;
    if (X < 0) {
        sx -= X;
        w += X;
        X = 0;
    }
    if (Y < 0) {
        sy -= Y;
        h += Y;
        Y = 0;
    }
    if (sx < 0) {
        X -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        Y -= sy;
        h += sy;
        sy = 0;
    }
    w = std::min({w, screen.width - X, frame.width - sx});
    h = std::min({h, screen.height - Y, frame.height - sy});
    if (X < d.left) {
        int k = d.left - X;
        X += k;
        sx += k;
        w -= k;
    }
    if (X + w > d.right + 1) w = d.right - X + 1;
    if (Y < d.top) {
        int k = d.top - Y;
        Y += k;
        sy += k;
        h -= k;
    }
    if (Y + h > d.bottom + 1) h = d.bottom - Y + 1;
    if (w <= 0 || h <= 0) return;
    if (a < 255) {
        blend_copy({screen, X, Y}, {screen, X, Y}, {frame, sx, sy}, {w, h}, a);
    } else if (mode == Mode::opaque) {
        copy_rect({screen, X, Y}, {frame, sx, sy}, {w, h});
    } else {
        copy_keyed({screen, X, Y}, {frame, sx, sy}, {w, h});
    }
}

void draw_at(Frame& screen, const Sprite& sp, const Frame& frame, int X, int Y, int a, Mode mode,
             const DirtyBox& d) {
    int kind = sp.blend_kind();
    if (sp.angle != 0.0f) {
        draw_rotated(screen, sp, frame, X, Y, a);
        return;
    }
    if (kind == 1 || kind == 7) {
        sprite_blend_copy({screen, X, Y}, {frame, sp.src_x, sp.src_y}, {sp.src_w, sp.src_h}, a,
                          kind, {d.left, d.top, d.right, d.bottom});
        return;
    }
    if (kind == 8) {
        dodge_copy({screen, X, Y}, {screen, X, Y}, {frame, sp.src_x, sp.src_y},
                   {sp.src_w, sp.src_h}, a);
        return;
    }
    if (kind != 0) return;
    if (sp.w == sp.src_w && sp.h == sp.src_h) {
        draw_same_size(screen, sp, frame, X, Y, a, mode, d);
    } else if (a < 255) {
        zoom_with_opacity({screen, X, Y}, {sp.w, sp.h}, {frame, sp.src_x, sp.src_y},
                          {sp.src_w, sp.src_h}, a, d);
    } else {
        zoom_copy({screen, X, Y}, {sp.w, sp.h}, {frame, sp.src_x, sp.src_y}, {sp.src_w, sp.src_h});
    }
}

// A copy of the rectangle (x, y, sw, sh) of `f` stretched to w x h, with the
// same depth and alpha flag so the copy is raw.
std::unique_ptr<Frame> stretched(const Frame& f, int x, int y, int sw, int sh, int w, int h) {
    auto out = create_frame(w, h, f.bpp, 0);
    if (!out) return nullptr;
    out->has_alpha = f.has_alpha;
    std::copy(std::begin(f.palette), std::end(f.palette), std::begin(out->palette));
    zoom_copy({*out, 0, 0}, {w, h}, {f, x, y}, {sw, sh});
    return out;
}

// Masked drawing mixes the sprite with the screen through the mask frame;
// a sprite shown at another size stretches both source rectangles first.
void draw_masked(Frame& screen, const Sprite& sp, const Frame& frame, const Frame& mask, int X,
                 int Y) {
    if (sp.w == sp.src_w && sp.h == sp.src_h) {
        acm_copy({screen, X, Y}, {frame, sp.src_x, sp.src_y}, {screen, X, Y},
                 {mask, sp.src_x, sp.src_y}, {sp.src_w, sp.src_h},
                 {sp.mask_param1, sp.mask_param2, sp.mask_param3});
        return;
    }
    if (sp.w <= 0 || sp.h <= 0 || int64_t(sp.w) * sp.h > kMaxImagePixels) return;
    auto colours = stretched(frame, sp.src_x, sp.src_y, sp.src_w, sp.src_h, sp.w, sp.h);
    auto weights = stretched(mask, sp.src_x, sp.src_y, sp.src_w, sp.src_h, sp.w, sp.h);
    if (!colours || !weights) return;
    acm_copy({screen, X, Y}, {*colours, 0, 0}, {screen, X, Y}, {*weights, 0, 0}, {sp.w, sp.h},
             {sp.mask_param1, sp.mask_param2, sp.mask_param3});
}

void draw_sprite(const ScreenView& v, const Sprite& sp, const Frame& frame, Mode mode) {
    ScreenState& s = v.screen;
    Frame& screen = s.screen->image;
    int W = screen.width, H = screen.height;
    int X, Y;
    sprite_screen_position(s, sp, X, Y);
    if (sp.attr & 1) X = floored_mod(X, W);
    if (sp.attr & 2) Y = floored_mod(Y, H);
    int a = sprite_opacity(s, sp);
    if (a <= 0) return;
    const DirtyBox d = dirty_box(s);
    Frame* mask = sp.mask_frame >= 0 ? v.frames.at(sp.mask_frame) : nullptr;
    if (mask) {
        draw_masked(screen, sp, frame, *mask, X, Y);
    } else {
        draw_at(screen, sp, frame, X, Y, a, mode, d);
        if (sp.attr & 1) draw_at(screen, sp, frame, X - W, Y, a, mode, d);
        if (sp.attr & 2) draw_at(screen, sp, frame, X, Y - H, a, mode, d);
        if ((sp.attr & 3) == 3) draw_at(screen, sp, frame, X - W, Y - H, a, mode, d);
    }
}

// The background under the raster wave: one opaque line at a time, shifted.
void draw_wave_background(const ScreenView& v, const Sprite& sp, const Frame& frame, float t) {
    const ScreenState& s = v.screen;
    for (int i = 0; i < sp.h; ++i) {
        int shift = 0;
        if (i >= s.wave_first_line && i < s.wave_end_line) {
            shift = int(std::trunc(float(s.wave_amplitude) * std::cos(s.wave_time_speed * t) *
                                   std::sin(float(i) * s.wave_line_step + s.wave_phase_speed * t)));
        }
        Sprite line = sp;
        line.x = sp.x + shift;
        line.y = sp.y + i;
        line.h = 1;
        line.src_y = sp.src_y + int(int64_t(sp.src_h) * i / sp.h);
        line.src_h = sp.src_h / sp.h;
        draw_sprite(v, line, frame, Mode::opaque);
    }
}

}  // namespace

ComposeResult compose_software(const ScreenView& v) {
    ScreenState& s = v.screen;
    Frame& screen = s.screen->image;
    if (s.wave_amplitude != 0 && s.wave_first_line < s.wave_end_line) {
        s.dirty_left = 0;
        s.dirty_right = screen.width - 1;
        s.dirty_top = std::min(s.dirty_top, s.wave_first_line);
        s.dirty_bottom = std::max(s.dirty_bottom, s.wave_end_line);
        s.dirty_top = std::max(s.dirty_top, 0);
        s.dirty_bottom = std::min(s.dirty_bottom, screen.height - 1);
    }
    if (dirty_empty(s)) return ComposeResult::nothing;
    // Under a movie over the whole picture the image is left as it stands.
    if (movie_covers(v.movie.picture(), screen.width, screen.height)) return ComposeResult::present;
    float t = float(uint32_t(v.platform.now_ms())) / 1000.0f;
    // Clear the dirty rectangle (the rest of the image is never presented
    // before it becomes dirty and is recomposed), bottom row first: rows are
    // stored bottom-up, so this walks memory forwards.
    for (int y = s.dirty_bottom; y >= s.dirty_top; --y) {
        uint8_t* row = pixel_address(screen, s.dirty_left, y);
        if (row) std::fill_n(row, size_t(s.dirty_right - s.dirty_left + 1) * 4, uint8_t(0));
    }
    int drawn = 0;
    const WalkEnd end = walk_draw_list(s, [&](int i, const Sprite& sp) {
        if (const Frame* f = sprite_frame(v.frames, sp)) {
            bool background = i == s.sprite_list_head;
            if (background && s.wave_amplitude != 0 && sp.h > 0)
                draw_wave_background(v, sp, *f, t);
            else
                draw_sprite(v, sp, *f, background ? Mode::opaque : Mode::keyed);
            if (!background) ++drawn;
        }
        return true;
    });
    if (end == WalkEnd::loop) return ComposeResult::link_loop;
    s.screen->drawn_count = drawn;
    return ComposeResult::present;
}

}  // namespace tarv
