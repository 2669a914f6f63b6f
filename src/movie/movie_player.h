// The movie being played: one at a time, its picture on show over the game
// screen and its sound in the mixer. Frames are chosen by their timestamps
// against the engine clock: the frame shown at a time is the last one due
// by then. The sound plays as a music stream started with the range, fed
// from a bounded queue. Two workers decode ahead, one for the picture and
// one for the sound; on a virtual clock the script thread waits for them
// when they are behind, so what is shown and heard depends only on the
// clock and the file. The player lives on the script thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "movie/frame_queue.h"
#include "movie/movie_input.h"
#include "movie/movie_placement.h"
#include "movie/movie_video.h"
#include "movie/movie_worker.h"
#include "movie/sound_queue.h"
#include "sound/media_stream.h"

namespace tarv {

class SoundState;

// What the display back-ends draw above the sprites.
struct MoviePicture {
    Rect place;                    // game-screen coordinates, unclipped
    std::vector<uint32_t> pixels;  // top-down 0xAARRGGBB, place.w x place.h; empty: nothing shown
    int64_t number = -1;           // the frame on show
    bool fresh = false;            // changed since the back-end last drew it

    bool visible() const { return !pixels.empty() && !place.empty(); }
};

class MoviePlayer {
  public:
    static constexpr size_t kQueueFrames = 4;
    // The sound decoded ahead of the mixer: four seconds at most.
    static constexpr size_t kSoundQueueFrames = 4 * SoundDecoder::kRate;

    MoviePlayer() = default;
    ~MoviePlayer() { stop(); }
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Releases any open movie, then opens the file `fd` (the player reads
    // duplicates of it; the caller may close it) and starts it at `now_ms`.
    // A file that cannot be opened leaves no movie (state -1), quietly.
    // The sound plays through `sound`'s mixer (null: the output is off,
    // and the sound only counts for the movie's length);
    // `wait_for_worker` is set on a virtual clock.
    void play(int fd, const MovieRequest& request, const MovieScreen& screen, int32_t volume,
              SoundState* sound, uint64_t now_ms, bool wait_for_worker);
    // 1 while playing, -1 after the last frame, before any movie or after a
    // failed open.
    int state(uint64_t now_ms);
    // Plays frames from..to of the open movie from `now_ms` (negative: the
    // first or the last frame).
    void seek(int64_t from, int64_t to, uint64_t now_ms);
    // Sets the sound's volume in hundredths of a decibel, at once.
    void set_volume(int32_t volume);
    // Releases the movie: worker, decoder, file, voice and picture.
    void stop();

    // Takes the frames due at `now_ms`; true while the picture has changed
    // since a back-end last drew it (a frame taken by moviestate counts).
    bool advance(uint64_t now_ms);

    bool open() const { return container_ != nullptr; }
    MoviePicture& picture() { return picture_; }
    int video_width() const { return decoder_ ? decoder_->width() : 0; }
    int video_height() const { return decoder_ ? decoder_->height() : 0; }
    // The most sound frames the range's queue has held at once.
    size_t sound_frames_held_most() { return sound_queue_ ? sound_queue_->most_held() : 0; }

  private:
    void start_range(int64_t from, int64_t to, uint64_t now_ms, bool seek);
    void start_sound(std::unique_ptr<MovieContainer> container, int64_t from_us, int64_t to_us);
    void stop_sound();
    bool sound_ended(int64_t media_us);
    bool ended(int64_t media_us);

    std::unique_ptr<MovieContainer> container_;  // the video's
    std::unique_ptr<VideoDecoder> decoder_;      // null without a usable video stream
    bool has_sound_ = false;                     // a sound stream whose codec opens
    std::unique_ptr<FrameQueue> queue_;
    std::unique_ptr<MovieWorker> worker_;  // after the queue: stops before it goes

    SoundState* sound_ = nullptr;
    int32_t volume_ = 0;
    // The range's sound: decoded by its worker into the queue, which the
    // stream plays (without an output the queue only counts).
    std::unique_ptr<SoundQueue> sound_queue_;
    std::unique_ptr<MediaStream> stream_;
    std::unique_ptr<SoundWorker> sound_worker_;
    int64_t sound_first_ = 0;  // the range's first sound frame

    MoviePicture picture_;
    bool playing_ = false;
    bool wait_ = false;
    uint64_t start_ms_ = 0;  // clock at the start of the range
    int64_t base_us_ = 0;    // movie time at the start of the range
};

}  // namespace tarv
