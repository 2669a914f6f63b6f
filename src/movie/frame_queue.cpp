/*
 * Hands converted movie pictures from a decoding worker to the script thread through a bounded
 * queue, with one mutex and one condition variable that every change of frames, finish or close
 * notifies. The worker takes a buffer, fills it and pushes, then finishes; the script thread asks
 * front_time, pops due frames and gives their buffers back. Without a thread, front_time runs the
 * set producer step itself while the queue is empty.
 */
#include "movie/frame_queue.h"

#include <utility>

namespace tarv {

// An empty vector when no spare is left, so the worker allocates a new one.
std::vector<uint32_t> FrameQueue::take_buffer() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::vector<uint32_t> buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

bool FrameQueue::push(MovieFrame frame) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || frames_.size() < capacity_; });
    if (closed_) return false;
    frames_.push_back(std::move(frame));
    changed_.notify_all();
    return true;
}

void FrameQueue::finish(int64_t end_us) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    end_us_ = end_us;
    changed_.notify_all();
}

bool FrameQueue::closed() {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool FrameQueue::front_time(int64_t& time_us, bool wait) {
    std::unique_lock lock(mutex_);
    while (producer_ && frames_.empty() && !finished_ && !closed_) {
        // The lock is released around the step because the step's push takes this same mutex.
        lock.unlock();
        producer_();
        lock.lock();
        // Without waiting, one step a call: a step may have nothing yet.
        if (!wait) break;
    }
    if (wait) changed_.wait(lock, [&] { return !frames_.empty() || finished_ || closed_; });
    if (frames_.empty()) return false;
    time_us = frames_.front().time_us;
    return true;
}

MovieFrame FrameQueue::pop() {
    std::lock_guard lock(mutex_);
    MovieFrame frame = std::move(frames_.front());
    frames_.pop_front();
    // Wakes a push that is waiting for room.
    changed_.notify_all();
    return frame;
}

void FrameQueue::give_back(std::vector<uint32_t> buffer) {
    std::lock_guard lock(mutex_);
    // Enough spares for a full queue and the one being filled.
    if (spare_.size() <= capacity_) spare_.push_back(std::move(buffer));
}

bool FrameQueue::drained(int64_t& end_us) {
    std::lock_guard lock(mutex_);
    end_us = end_us_;
    return finished_ && frames_.empty();
}

void FrameQueue::set_producer(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    producer_ = std::move(step);
}

void FrameQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

}  // namespace tarv
