// The hand-over between the decoding worker and the script thread: a small
// bounded queue of converted pictures in presentation order. The worker
// blocks while it is full; the script thread takes pictures whose time has
// come and gives their pixel buffers back for reuse, so a playing movie
// allocates nothing once the first few buffers exist.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace tarv {

struct MovieFrame {
    int64_t number = 0;
    int64_t time_us = 0;
    std::vector<uint32_t> pixels;  // top-down 0xAARRGGBB at the placement's size
};

class FrameQueue {
  public:
    explicit FrameQueue(size_t capacity) : capacity_(capacity) {}

    // --- worker side ---
    // A buffer to fill: one given back, or a new one.
    std::vector<uint32_t> take_buffer();
    // Waits for room; false once the queue is closed (the frame is dropped).
    bool push(MovieFrame frame);
    // No more frames will come; the last one shows until `end_us`.
    void finish(int64_t end_us);
    bool closed();

    // --- script thread ---
    // The time of the frame at the front. Without one: with `wait`, waits
    // until the worker has pushed one or finished; false when none is there.
    bool front_time(int64_t& time_us, bool wait);
    // Takes the front frame (front_time must have found one).
    MovieFrame pop();
    void give_back(std::vector<uint32_t> buffer);
    // True once the worker has finished and every frame was taken; `end_us`
    // is then when the last frame stops showing.
    bool drained(int64_t& end_us);
    // Tells the worker to stop: pushes fail from now on.
    void close();

    // --- builds without threads (the browser's) ---
    // The worker's work as a step that pushes one picture or finishes (or,
    // when the picture is not ready yet, neither), run by front_time() while
    // the queue is empty instead of a thread beside the script thread: until
    // it pushes or finishes with `wait`, once a call without; null to
    // remove it.
    void set_producer(std::function<void()> step);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t capacity_;
    std::function<void()> producer_;
    std::deque<MovieFrame> frames_;
    std::vector<std::vector<uint32_t>> spare_;
    bool finished_ = false;
    bool closed_ = false;
    int64_t end_us_ = 0;
};

}  // namespace tarv
