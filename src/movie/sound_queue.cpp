/*
 * Implements the bounded ring under one mutex and one condition variable. push copies frames in
 * pieces that fit before the ring's end and notifies after each piece. read waits, then copies out
 * in up to two pieces around the wrap. Without a ring, push only counts frames and read returns 0.
 * When a producer step is set, read and a waiting progress call run it with the lock released
 * before they wait.
 */
#include "movie/sound_queue.h"

#include <algorithm>
#include <cstring>

namespace tarv {

SoundQueue::SoundQueue(size_t capacity_frames, bool keep)
    : capacity_(std::max<size_t>(capacity_frames, 1)) {
    if (keep) ring_ = std::make_unique<int16_t[]>(capacity_ * 2);
}

bool SoundQueue::push(const int16_t* stereo, size_t frames) {
    std::unique_lock lock(mutex_);
    while (frames > 0) {
        if (ring_) changed_.wait(lock, [&] { return closed_ || held_ < capacity_; });
        if (closed_) return false;
        size_t n = frames;
        if (ring_) {
            // Up to the room there is, and in one piece up to the ring's end.
            const size_t write_at = (read_at_ + held_) % capacity_;
            // With capacity 8, read_at_ 6 and held_ 1, write_at is 7 and n is min(frames, 7, 1) =
            // 1; the rest goes to index 0 on the next pass.
            n = std::min({frames, capacity_ - held_, capacity_ - write_at});
            std::memcpy(ring_.get() + write_at * 2, stereo, n * 4);
            held_ += n;
            most_held_ = std::max(most_held_, held_);
        }
        pushed_ += n;
        stereo += n * 2;
        frames -= n;
        changed_.notify_all();
    }
    return true;
}

void SoundQueue::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

bool SoundQueue::closed() {
    std::lock_guard lock(mutex_);
    return closed_;
}

size_t SoundQueue::read(int16_t* stereo, size_t frames) {
    std::unique_lock lock(mutex_);
    if (!ring_) return 0;
    // The request is capped at the capacity, because a request larger than the ring could never be
    // met while the worker waits for room.
    const size_t wanted = std::min(frames, capacity_);
    produce(lock, [&] { return held_ >= wanted; });
    changed_.wait(lock, [&] { return closed_ || finished_ || held_ >= wanted; });
    // After a close or finish this may be fewer than asked for, which tells the reader that the
    // sound has ended.
    const size_t total = std::min(frames, held_);
    size_t done = 0;
    while (done < total) {
        const size_t n = std::min(total - done, capacity_ - read_at_);
        std::memcpy(stereo + done * 2, ring_.get() + read_at_ * 2, n * 4);
        read_at_ = (read_at_ + n) % capacity_;
        held_ -= n;
        done += n;
    }
    if (done > 0) changed_.notify_all();
    return done;
}

SoundQueue::Progress SoundQueue::progress(uint64_t frames, bool wait) {
    std::unique_lock lock(mutex_);
    if (wait) {
        produce(lock, [&] { return pushed_ > frames || (ring_ && held_ == capacity_); });
        changed_.wait(lock, [&] {
            return closed_ || finished_ || pushed_ > frames || (ring_ && held_ == capacity_);
        });
    }
    return {pushed_, finished_};
}

size_t SoundQueue::most_held() {
    std::lock_guard lock(mutex_);
    return most_held_;
}

void SoundQueue::set_producer(std::function<void(size_t room)> step) {
    std::lock_guard lock(mutex_);
    producer_ = std::move(step);
}

void SoundQueue::produce(std::unique_lock<std::mutex>& lock, const std::function<bool()>& enough) {
    while (producer_ && !closed_ && !finished_ && !enough()) {
        const size_t room = ring_ ? capacity_ - held_ : capacity_;
        // Unlocked so that the producer's own push and finish can take the mutex.
        lock.unlock();
        producer_(room);
        lock.lock();
    }
}

void SoundQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

}  // namespace tarv
