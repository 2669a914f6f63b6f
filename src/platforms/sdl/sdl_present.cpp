// The SDL platform's picture: the game picture uploaded and drawn onto the
// canvas, the canvas scaled into the window with the chosen filter, and
// the presented picture kept (or read back after a gpu frame) for tests.
#include <algorithm>
#include <cstring>

#include "platforms/sdl/sdl_platform.h"

namespace tarv {

// Returns true only when the streaming texture was made anew, which tells present to upload the
// whole frame. A matching size returns false. On a failed creation the texture sizes stay zero so
// the next call tries again, while game_w_ and game_h_ still take the asked size.
bool SdlPlatform::ensure_texture(int width, int height) {
    if (texture_ && texture_w_ == width && texture_h_ == height) return false;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    texture_w_ = texture_ ? width : 0;
    texture_h_ = texture_ ? height : 0;
    game_w_ = width;
    game_h_ = height;
    return true;
}

// Canvas size comes from the layout, raised to at least 1 on each axis. The result is true only
// when a canvas of that size exists; if creation fails, the stored sizes are zeroed.
bool SdlPlatform::ensure_canvas() {
    if (!renderer_) return false;
    const int w = std::max(1, layout_.canvas_width), h = std::max(1, layout_.canvas_height);
    if (canvas_ && canvas_w_ == w && canvas_h_ == h) return true;
    if (canvas_) SDL_DestroyTexture(canvas_);
    canvas_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    canvas_w_ = canvas_ ? w : 0;
    canvas_h_ = canvas_ ? h : 0;
    return canvas_ != nullptr;
}

void SdlPlatform::begin_canvas() {
    if (!ensure_canvas()) return;
    SDL_SetRenderTarget(renderer_, canvas_);
    // The clip is lifted first so the clear blackens the whole canvas, bars included, not only the
    // last picture rectangle.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // Nothing drawn for the game picture lands in the bars around it.
    const SDL_Rect picture{layout_.offset_x, layout_.offset_y, layout_.picture_width,
                           layout_.picture_height};
    SDL_RenderSetClipRect(renderer_, &picture);
}

void SdlPlatform::show_canvas() {
    if (!renderer_) return;
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    fit_.canvas_width = std::max(1, canvas_w_);
    fit_.canvas_height = std::max(1, canvas_h_);
    fit_.offset_x = layout_.offset_x;
    fit_.offset_y = layout_.offset_y;
    // fit_ keeps the canvas size, the picture offset and the target rectangle of this showing, all
    // measured against the renderer's output size in pixels.
    fit_.target = fit_canvas(fit_.canvas_width, fit_.canvas_height, ow, oh, options_.integer_scale);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (!canvas_) {
        SDL_RenderPresent(renderer_);
        return;
    }
    const Rect& t = fit_.target;
    const SDL_Rect dst{t.x, t.y, t.w, t.h};
    SDL_Texture* source = canvas_;
    // Exact means one whole factor on both axes: a 320x240 canvas into 960x720 gives 3 and 3, but
    // into 960x700 it does not.
    const bool exact =
        t.w % canvas_w_ == 0 && t.h % canvas_h_ == 0 && t.w / canvas_w_ == t.h / canvas_h_;
    switch (options_.filter) {
        case ScaleFilter::nearest:
            SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeNearest);
            break;
        case ScaleFilter::linear:
            SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeLinear);
            break;
        case ScaleFilter::sharp: {
            SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeNearest);
            // Sharp scaling goes in two stages: the canvas is first scaled nearest by the whole
            // factor k into sharp_, then sharp_ is scaled linearly to the target. For example, a
            // 320x240 canvas with k 3 becomes 960x720 first.
            const int k = whole_scale(canvas_w_, canvas_h_, t);
            if (exact || k <= 1) {
                // A whole-number fit needs no smoothing; below 2 the
                // smoothing stage alone is the sharpest there is.
                if (!exact) SDL_SetTextureScaleMode(canvas_, SDL_ScaleModeLinear);
                break;
            }
            const int sw = canvas_w_ * k, sh = canvas_h_ * k;
            if (!sharp_ || sharp_w_ != sw || sharp_h_ != sh) {
                if (sharp_) SDL_DestroyTexture(sharp_);
                sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, sw, sh);
                sharp_w_ = sharp_ ? sw : 0;
                sharp_h_ = sharp_ ? sh : 0;
            }
            // If sharp_ cannot be made, the canvas is drawn directly with the nearest mode set
            // above.
            if (!sharp_) break;
            SDL_SetRenderTarget(renderer_, sharp_);
            SDL_RenderCopy(renderer_, canvas_, nullptr, nullptr);
            // The window must be the target again before the final copy into dst.
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
            source = sharp_;
            break;
        }
    }
    SDL_RenderCopy(renderer_, source, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

void SdlPlatform::present(const uint32_t* pixels, int width, int height, int pitch, Rect dirty) {
    // Pitch counts pixels, not bytes; the row byte size passed to SDL is pitch * 4.
    if (!renderer_ || !pixels || width <= 0 || height <= 0 || pitch < width) return;
    const bool fresh = ensure_texture(width, height);
    const bool resized = presented_w_ != width || presented_h_ != height;
    // A software frame replaces any gpu picture, so presented_image must not read the canvas back.
    picture_on_gpu_ = false;
    read_back_due_ = false;
    Rect r = dirty;
    // A fresh texture or a new size has no valid old contents, so the dirty rectangle is widened
    // to the whole frame.
    if (fresh || resized) r = Rect{0, 0, width, height};
    // The dirty rectangle is clipped to the frame: {-5, 10, 20, 20} on a 640x480 frame gives x
    // from 0 to 15 and y from 10 to 30. An empty result skips the copy but still redraws.
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
    if (resized) {
        presented_.assign(size_t(width) * size_t(height), 0);
        presented_w_ = width;
        presented_h_ = height;
    }
    if (x1 > x0 && y1 > y0) {
        for (int y = y0; y < y1; ++y) {
            // Rows in presented_ are width pixels apart, while source rows are pitch pixels apart.
            std::memcpy(&presented_[size_t(y) * size_t(width) + size_t(x0)],
                        pixels + size_t(y) * size_t(pitch) + size_t(x0),
                        size_t(x1 - x0) * sizeof(uint32_t));
        }
        if (texture_) {
            const SDL_Rect sr{x0, y0, x1 - x0, y1 - y0};
            SDL_UpdateTexture(texture_, &sr, pixels + size_t(y0) * size_t(pitch) + size_t(x0),
                              pitch * 4);
        }
    }
    // The whole texture is drawn again each time, because begin_canvas has cleared the canvas.
    begin_canvas();
    if (texture_) {
        // The texture keeps its own size here; the clip set by begin_canvas stops it from spilling
        // into the bars.
        const SDL_Rect dst{layout_.offset_x, layout_.offset_y, width, height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    show_canvas();
}

void SdlPlatform::read_back_picture() {
    // The flag is cleared before any early return, so a failed read does not repeat on each call.
    read_back_due_ = false;
    if (!renderer_ || !canvas_) return;
    const int x0 = std::clamp(layout_.offset_x, 0, canvas_w_);
    const int y0 = std::clamp(layout_.offset_y, 0, canvas_h_);
    // The picture rectangle is cut to the canvas: an x offset of 700 on a 640-wide canvas gives x0
    // 640 and w of 0 or less, and the older picture stays.
    const int w = std::min(layout_.picture_width, canvas_w_ - x0);
    const int h = std::min(layout_.picture_height, canvas_h_ - y0);
    if (w <= 0 || h <= 0) return;
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    const SDL_Rect r{x0, y0, w, h};
    // Pixels can only be read from the current target, so the canvas is made current for the read
    // and released afterwards.
    SDL_SetRenderTarget(renderer_, canvas_);
    const bool ok =
        SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (!ok) return;
    // The window shows the picture opaque whatever the alpha bytes hold.
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    presented_ = std::move(pixels);
    presented_w_ = w;
    presented_h_ = h;
}

const std::vector<uint32_t>& SdlPlatform::presented_image(int& width, int& height) {
    // The read-back is lazy: it happens only after a gpu frame not yet read, and later calls reuse
    // the result.
    if (picture_on_gpu_ && read_back_due_) read_back_picture();
    width = presented_w_;
    height = presented_h_;
    return presented_;
}

}  // namespace tarv
