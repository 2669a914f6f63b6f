// A small fixed pool of worker threads for background picture loads. Jobs
// go in through a queue; each worker reads and decodes into the job's own
// result and hands the result back whole under the pool's lock. Workers
// never touch frames: the script thread takes the results and places them.
// The threads start with the first job and are stopped and joined when the
// pool goes; queued jobs are then dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "gfx/image_load.h"

namespace tarv {

class ImageLoadPool {
  public:
    static constexpr int kDefaultWorkers = 2;

    explicit ImageLoadPool(int workers = kDefaultWorkers);
    ~ImageLoadPool();
    ImageLoadPool(const ImageLoadPool&) = delete;
    ImageLoadPool& operator=(const ImageLoadPool&) = delete;

    // Queues a job (taking it). False when no worker thread could be
    // started; the job is then left with the caller, who runs it itself.
    bool submit(ImageLoadJob&& job);
    // True while a job for `frame` (any frame when null) is queued or running.
    bool unfinished(const Frame* frame) const;
    // Blocks up to `timeout` until no job for `frame` (any when null) is
    // queued or running; returns whether that is so.
    bool wait_finished(const Frame* frame, std::chrono::milliseconds timeout);
    // The finished results, in the order their jobs were submitted: every
    // one, or only `frame`'s. A result waits while an earlier job for the
    // same frame is unfinished, so one frame's loads are placed in order.
    std::vector<ImageLoadResult> take_finished(const Frame* frame = nullptr);

  private:
    struct Queued {
        uint64_t seq;
        ImageLoadJob job;
    };
    struct Finished {
        uint64_t seq;
        ImageLoadResult result;
    };
    struct Running {
        uint64_t seq;
        const Frame* frame;
    };

    void worker_loop();
    bool start_workers();
    bool unfinished_locked(const Frame* frame) const;
    // The lowest sequence number of an unfinished job for the frame.
    uint64_t first_unfinished_locked(const Frame* frame) const;

    const int worker_count_;
    mutable std::mutex mutex_;
    std::condition_variable work_ready_;    // workers wait for jobs or stop
    std::condition_variable job_finished_;  // waiters on the script thread
    std::deque<Queued> queue_;
    std::vector<Running> running_;
    std::vector<Finished> finished_;  // ascending seq
    uint64_t next_seq_ = 0;
    bool stop_ = false;
    std::vector<std::thread> workers_;  // touched by the owning thread only
};

}  // namespace tarv
