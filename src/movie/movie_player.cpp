#include "movie/movie_player.h"

#include <algorithm>
#include <limits>

#include "movie/movie_audio.h"
#include "sound/sound_state.h"

namespace tarv {
namespace {

constexpr int64_t kRate = SoundDecoder::kRate;
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();
// A placement larger than this shows nothing rather than allocate it.
constexpr int64_t kMaxPlacedPixels = 4096 * 4096;

// The sound frame at a movie time of `us` >= 0, without the product that
// would overflow for the times of frame numbers far past any film's end.
int64_t frame_at(int64_t us) {
    return us / 1000000 * kRate + us % 1000000 * kRate / 1000000;
}

}  // namespace

void MoviePlayer::play(int fd, const MovieRequest& request, const MovieScreen& screen,
                       int32_t volume, SoundState* sound, uint64_t now_ms, bool wait_for_worker) {
    stop();
    std::unique_ptr<MovieContainer> container = MovieContainer::open_descriptor(fd);
    if (!container) return;
    auto decoder = std::make_unique<VideoDecoder>(*container);
    if (!decoder->ok()) decoder.reset();
    if (decoder) decoder->follow_real_clock(!wait_for_worker);
    has_sound_ = SoundDecoder(*container).ok();
    if (!decoder && !has_sound_) return;
    container_ = std::move(container);
    decoder_ = std::move(decoder);
    if (decoder_) {
        picture_.place = place_movie(request, decoder_->width(), decoder_->height(), screen);
        if (picture_.place.empty() ||
            int64_t(picture_.place.w) * picture_.place.h > kMaxPlacedPixels) {
            picture_.place = {};
        }
    }
    sound_ = sound;
    volume_ = volume;
    wait_ = wait_for_worker;
    playing_ = true;
    start_range(0, -1, now_ms, false);
}

void MoviePlayer::start_range(int64_t from, int64_t to, uint64_t now_ms, bool seek) {
    worker_.reset();
    stop_sound();
    // The sound reads the file through a container of its own, opened
    // before any worker runs (opening sets FFmpeg's log level, which
    // decoding reads).
    std::unique_ptr<MovieContainer> sound = has_sound_ ? container_->reopen() : nullptr;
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
    start_sound(std::move(sound), base_us_, to_us);
}

void MoviePlayer::start_sound(std::unique_ptr<MovieContainer> container, int64_t from_us,
                              int64_t to_us) {
    sound_first_ = frame_at(from_us);
    const int64_t last = to_us == kNoEnd ? -1 : frame_at(to_us);
    if (!container || (last >= 0 && last <= sound_first_)) return;
    auto decoder = std::make_unique<SoundDecoder>(*container);
    if (!decoder->ok()) return;
    sound_queue_ = std::make_unique<SoundQueue>(kSoundQueueFrames, sound_ != nullptr);
    sound_worker_ = std::make_unique<SoundWorker>(std::move(container), std::move(decoder),
                                                  *sound_queue_, SoundRange{sound_first_, last});
    if (!sound_) return;
    // Device id 0: the stream's end is reported to no MIDI or CD player.
    stream_ = std::make_unique<MediaStream>(std::make_unique<SoundQueueSource>(*sound_queue_),
                                            MixerLine::wave, 0);
    sound_->mixer.set_levels(stream_->voice(), volume_, 0);
    sound_->start_stream(*stream_);
}

void MoviePlayer::stop_sound() {
    // Closing first lets a refill waiting for the worker return at once.
    if (sound_queue_) sound_queue_->close();
    if (stream_ && sound_) sound_->stop_stream(*stream_);
    sound_worker_.reset();
    stream_.reset();
    sound_queue_.reset();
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

// The sound has ended once its last frame's time has come. Its length is
// known when the worker has finished; before that, frames beyond the
// present mean it goes on. On a virtual clock the worker is waited for
// until one of the two is known or the queue is full (the sound then goes
// on: it is played in step with the clock, so a full queue lies ahead).
bool MoviePlayer::sound_ended(int64_t media_us) {
    if (!sound_queue_) return true;
    const int64_t now_frame = frame_at(media_us);
    const auto beyond = uint64_t(std::max<int64_t>(now_frame - sound_first_ + 1, 0));
    const SoundQueue::Progress p = sound_queue_->progress(beyond, wait_);
    if (!p.finished) return false;
    const int64_t last = sound_first_ + int64_t(p.pushed);
    return media_us >= last * 1000000 / kRate;
}

bool MoviePlayer::ended(int64_t media_us) {
    int64_t video_end_us = 0;
    if (!queue_->drained(video_end_us) || media_us < video_end_us) return false;
    return sound_ended(media_us);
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
    if (stream_ && sound_) sound_->mixer.set_levels(stream_->voice(), volume, 0);
}

void MoviePlayer::stop() {
    worker_.reset();  // closes the queue and joins the thread
    queue_.reset();
    stop_sound();
    decoder_.reset();
    container_.reset();
    has_sound_ = false;
    picture_ = {};
    sound_ = nullptr;
    playing_ = false;
}

}  // namespace tarv
