// Video decoding in a build without FFmpeg: never ok() (no container opens
// there, so none of this is reached in practice).
#include "movie/movie_video.h"

namespace tarv {

VideoDecoder::VideoDecoder(MovieContainer& container) : container_(container) {}
VideoDecoder::~VideoDecoder() = default;
int64_t VideoDecoder::frame_us() const {
    return 40000;
}
int64_t VideoDecoder::time_of(int64_t number) const {
    return number * frame_us();
}
bool VideoDecoder::next(VideoPicture&) {
    return false;
}
void VideoDecoder::convert(uint32_t*, int, int) {}
void VideoDecoder::seek_to(int64_t) {}

}  // namespace tarv
