// The hand-over of a movie's sound between its decoding worker and the
// stream that plays it: a ring of a fixed number of stereo frames, so the
// sound held ahead of the mixer never exceeds that however long the movie
// is. The worker waits while the ring is full; the reader (the sound's
// refills) waits until the frames it asks for are there or the worker has
// finished, so what plays depends only on the file, never on how far the
// worker had got. Without a sound output nothing reads: the queue then
// only counts the frames, which still tell the movie's length.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "sound/media_stream.h"

namespace tarv {

class SoundQueue {
  public:
    // `keep`: false when nothing will read the frames.
    SoundQueue(size_t capacity_frames, bool keep);

    // --- worker side ---
    // Adds interleaved stereo frames, waiting for room; false once closed.
    bool push(const int16_t* stereo, size_t frames);
    // No more frames will come.
    void finish();
    bool closed();

    // --- reader ---
    // Takes up to `frames` frames, waiting until that many are there or the
    // worker finished; fewer: the sound has ended (or the queue was closed).
    size_t read(int16_t* stereo, size_t frames);

    // --- script thread ---
    struct Progress {
        uint64_t pushed = 0;  // frames the worker has added so far
        bool finished = false;
    };
    // With `wait`, first waits until the worker has added more than
    // `frames` frames, finished, or filled the ring.
    Progress progress(uint64_t frames, bool wait);
    // The most frames the ring held at once.
    size_t most_held();
    size_t capacity() const { return capacity_; }
    // Tells the worker and the reader to stop: pushes fail, reads return.
    void close();

    // --- builds without threads (the browser's) ---
    // The worker's work as a step that, given the room in the ring, pushes
    // at least one and at most that many frames, or finishes; reads and
    // waiting progress calls run it instead of waiting for a thread. Null
    // removes it.
    void set_producer(std::function<void(size_t room)> step);

  private:
    // Runs the producer until `enough` holds or the worker is done.
    void produce(std::unique_lock<std::mutex>& lock, const std::function<bool()>& enough);

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t capacity_;
    std::function<void(size_t)> producer_;
    std::unique_ptr<int16_t[]> ring_;  // null when the frames are only counted
    size_t read_at_ = 0;               // ring index of the oldest frame held
    size_t held_ = 0;
    size_t most_held_ = 0;
    uint64_t pushed_ = 0;
    bool finished_ = false;
    bool closed_ = false;
};

// The queue as a source of a music stream: the reader side.
class SoundQueueSource : public PcmSource {
  public:
    explicit SoundQueueSource(SoundQueue& queue) : queue_(queue) {}
    size_t read(int16_t* stereo, size_t frames) override { return queue_.read(stereo, frames); }

  private:
    SoundQueue& queue_;
};

}  // namespace tarv
