#include "movie/movie_player.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "movie/movie_audio.h"

namespace tarv {
namespace {

constexpr int64_t kRate = Mixer::kRate;
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();
// A placement larger than this shows nothing rather than allocate it.
constexpr int64_t kMaxPlacedPixels = 4096 * 4096;

}  // namespace

void MoviePlayer::play(int fd, const MovieRequest& request, const MovieScreen& screen,
                       int32_t volume, Mixer* mixer, uint64_t now_ms, bool wait_for_worker) {
    stop();
    std::unique_ptr<MovieContainer> container = MovieContainer::open_descriptor(fd);
    if (!container) return;
    // The sound is read whole through a container of its own, so the
    // video's reading position is left alone.
    if (container->audio_stream() >= 0) {
        if (auto sound = MovieContainer::open_descriptor(fd)) audio_ = decode_movie_audio(*sound);
    }
    auto decoder = std::make_unique<VideoDecoder>(*container);
    if (!decoder->ok()) decoder.reset();
    if (!decoder && audio_.empty()) {
        audio_ = {};
        return;
    }
    container_ = std::move(container);
    decoder_ = std::move(decoder);
    if (decoder_) {
        picture_.place = place_movie(request, decoder_->width(), decoder_->height(), screen);
        if (picture_.place.empty() ||
            int64_t(picture_.place.w) * picture_.place.h > kMaxPlacedPixels) {
            picture_.place = {};
        }
    }
    mixer_ = mixer;
    volume_ = volume;
    wait_ = wait_for_worker;
    playing_ = true;
    start_range(0, -1, now_ms, false);
}

void MoviePlayer::start_range(int64_t from, int64_t to, uint64_t now_ms, bool seek) {
    worker_.reset();
    queue_ = std::make_unique<FrameQueue>(kQueueFrames);
    start_ms_ = now_ms;
    base_us_ = 0;
    int64_t to_us = kNoEnd;
    if (decoder_) {
        base_us_ = decoder_->time_of(from);
        if (to >= 0) to_us = decoder_->time_of(to + 1);
        if (seek) decoder_->seek_to(from);
        worker_ = std::make_unique<MovieWorker>(*decoder_, *queue_, FrameRange{from, to},
                                                picture_.place.w, picture_.place.h);
    } else {
        queue_->finish(0);
    }
    start_sound(base_us_, to_us);
}

void MoviePlayer::start_sound(int64_t from_us, int64_t to_us) {
    stop_sound();
    sound_end_us_ = 0;
    const int64_t total = int64_t(audio_.size() / 2);
    const int64_t first = from_us * kRate / 1000000;
    const int64_t last = to_us == kNoEnd ? total : std::min(total, to_us * kRate / 1000000);
    if (last <= first) return;
    sound_end_us_ = last * 1000000 / kRate;
    if (!mixer_) return;
    const size_t bytes = size_t(last - first) * 4;
    voice_ = std::make_unique<Voice>(PcmLayout{uint32_t(kRate), 2, 16}, bytes, false);
    std::memcpy(voice_->bytes(), audio_.data() + first * 2, bytes);
    mixer_->set_levels(*voice_, volume_, 0);
    if (!mixer_->add(*voice_)) voice_.reset();
}

void MoviePlayer::stop_sound() {
    if (voice_ && mixer_) mixer_->remove(*voice_);
    voice_.reset();
}

bool MoviePlayer::advance(uint64_t now_ms) {
    if (!playing_ || !queue_) return false;
    const int64_t media_us = base_us_ + int64_t(now_ms - start_ms_) * 1000;
    bool changed = false;
    int64_t time_us = 0;
    while (queue_->front_time(time_us, wait_) && time_us <= media_us) {
        MovieFrame frame = queue_->pop();
        if (!picture_.pixels.empty()) queue_->give_back(std::move(picture_.pixels));
        picture_.pixels = std::move(frame.pixels);
        picture_.number = frame.number;
        changed = true;
    }
    if (changed) picture_.fresh = true;
    return picture_.fresh;
}

bool MoviePlayer::ended(int64_t media_us) {
    int64_t video_end_us = 0;
    if (!queue_->drained(video_end_us)) return false;
    return media_us >= std::max(video_end_us, sound_end_us_);
}

int MoviePlayer::state(uint64_t now_ms) {
    if (!playing_) return -1;
    advance(now_ms);
    return ended(base_us_ + int64_t(now_ms - start_ms_) * 1000) ? -1 : 1;
}

void MoviePlayer::seek(int64_t from, int64_t to, uint64_t now_ms) {
    if (!open()) return;
    playing_ = true;
    start_range(std::max<int64_t>(from, 0), to >= 0 ? to : -1, now_ms, true);
}

void MoviePlayer::set_volume(int32_t volume) {
    if (!open()) return;
    volume_ = volume;
    if (voice_ && mixer_) mixer_->set_levels(*voice_, volume, 0);
}

void MoviePlayer::stop() {
    worker_.reset();  // closes the queue and joins the thread
    queue_.reset();
    stop_sound();
    decoder_.reset();
    container_.reset();
    audio_ = {};
    picture_ = {};
    mixer_ = nullptr;
    playing_ = false;
}

}  // namespace tarv
