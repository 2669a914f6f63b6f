// Video decoding in the browser build: the page's video element decodes,
// and each picture is taken by moving the element to the middle of that
// frame's time (the page waits until it shows it), then drawn at the size
// asked for. Frame numbers run at the rate the page found in the file.
#include <algorithm>
#include <cmath>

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
    if (!ok() || counted_ > INT32_MAX || !tarv_movie_show(stream_, int(counted_))) return false;
    picture.number = counted_;
    picture.time_us = time_of(counted_);
    ++counted_;
    return true;
}

void VideoDecoder::convert(uint32_t* pixels, int width, int height) {
    if (!ok() || width <= 0 || height <= 0) return;
    auto* bytes = reinterpret_cast<uint8_t*>(pixels);
    tarv_movie_pixels(stream_, bytes, width, height);
    // RGBA bytes to 0xAARRGGBB in place.
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + i * 4;
        pixels[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
    }
}

void VideoDecoder::seek_to(int64_t number) {
    counted_ = std::max<int64_t>(number, 0);
}

}  // namespace tarv
