// Video decoding in the browser build: the page decodes (WebM through the
// browser's video decoder, other films in a video element moved to each
// picture) and copies each picture at the film's own size; this converts it
// at the size asked for. Frame numbers run at the rate the page found in
// the file. On a real clock the pictures a slow pass has overtaken are not
// copied: the page takes the one due.
#include <algorithm>
#include <cmath>
#include <vector>

#include "movie/movie_page_web.h"
#include "movie/movie_video.h"

namespace tarv {

VideoDecoder::VideoDecoder(MovieContainer& container) : container_(container) {
    stream_ = container.video_stream();
    if (stream_ <= 0) return;
    int info[5] = {};
    tarv_movie_info(stream_, info);
    width_ = info[2];
    height_ = info[3];
    if (info[4] > 0) rate_ = std::clamp(info[4] / 1000.0, 1.0, 1000.0);
    if (width_ <= 0 || height_ <= 0) stream_ = -1;
}

VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::ok() const {
    return stream_ > 0;
}

int64_t VideoDecoder::frame_us() const {
    return time_of(1);
}

int64_t VideoDecoder::time_of(int64_t number) const {
    return std::llround(double(number) * 1e6 / rate_);
}

bool VideoDecoder::next(VideoPicture& picture) {
    pending_ = false;
    if (!ok() || counted_ > INT32_MAX) return false;
    const int shown = tarv_movie_show(stream_, int(counted_));
    pending_ = shown < 0;
    if (shown <= 0) return false;
    picture.number = shown - 1;
    picture.time_us = time_of(picture.number);
    counted_ = shown;
    return true;
}

// The page's copy of the picture (RGBA at the film's own size), scaled
// bilinearly to the placement as the desktop's scaler does.
void VideoDecoder::convert(uint32_t* pixels, int width, int height) {
    if (!ok() || width <= 0 || height <= 0) return;
    int size[2] = {};
    tarv_movie_picture_size(stream_, size);
    const int sw = size[0], sh = size[1];
    if (sw <= 0 || sh <= 0) return;
    std::vector<uint8_t> rgba(size_t(sw) * size_t(sh) * 4);
    tarv_movie_pixels(stream_, rgba.data());
    auto argb = [&](size_t i) {
        return 0xFF000000u | uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 |
               uint32_t(rgba[i * 4 + 2]);
    };
    if (sw == width && sh == height) {
        for (size_t i = 0; i < size_t(sw) * size_t(sh); ++i) pixels[i] = argb(i);
        return;
    }
    // Source positions of the destination pixels' centres, in 16.16.
    auto place = [](int d, int dst, int src, int& at, int& frac) {
        const int64_t p = (int64_t(2 * d + 1) * src * 65536 / dst - 65536) / 2;
        const int64_t c = std::clamp<int64_t>(p, 0, int64_t(src - 1) * 65536);
        at = int(c >> 16);
        frac = int(c & 0xFFFF);
    };
    for (int y = 0; y < height; ++y) {
        int y0 = 0, fy = 0;
        place(y, height, sh, y0, fy);
        const int y1 = std::min(y0 + 1, sh - 1);
        for (int x = 0; x < width; ++x) {
            int x0 = 0, fx = 0;
            place(x, width, sw, x0, fx);
            const int x1 = std::min(x0 + 1, sw - 1);
            uint32_t out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int px, int py) {
                    return int64_t(rgba[(size_t(py) * size_t(sw) + size_t(px)) * 4 + size_t(c)]);
                };
                const int64_t top = at(x0, y0) * (65536 - fx) + at(x1, y0) * fx;
                const int64_t bottom = at(x0, y1) * (65536 - fx) + at(x1, y1) * fx;
                const int64_t v = (top * (65536 - fy) + bottom * fy + (int64_t(1) << 31)) >> 32;
                out |= uint32_t(v) << (16 - 8 * c);
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] = out;
        }
    }
}

void VideoDecoder::seek_to(int64_t number) {
    counted_ = std::max<int64_t>(number, 0);
    if (ok()) tarv_movie_clock(stream_, -1);
}

void VideoDecoder::follow_real_clock(bool on) {
    if (ok()) tarv_movie_clock(stream_, on ? 1 : 0);
}

}  // namespace tarv
