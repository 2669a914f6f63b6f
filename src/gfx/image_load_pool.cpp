/*
 * Runs picture loads on worker threads that start with the first submit, numbering each job so its
 * result can be handed back in submission order. A job moves from queue_ to running_ (where its
 * frame stays visible) and then into finished_, which is kept sorted by sequence number; every
 * move happens under mutex_. Workers wait on work_ready_, and the script thread's waiters wait on
 * job_finished_. take_finished holds a result back while an earlier job for the same frame is
 * still queued or running, so one frame's loads come out in order even when a later one finishes
 * first.
 */
#include "gfx/image_load_pool.h"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include "common/threads.h"

namespace tarv {

ImageLoadPool::ImageLoadPool(int workers) : worker_count_(std::max(1, workers)) {}

ImageLoadPool::~ImageLoadPool() {
    {
        // Only the queue is dropped: a worker in the middle of a job finishes it, then sees stop_
        // at its wait and returns, so every join completes.
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool ImageLoadPool::start_workers() {
    if (!threads_available()) return false;
    // This runs on each submit, so a pool that got fewer threads than worker_count_ tries again
    // for the rest; if one thread exists the job can still go in.
    while (int(workers_.size()) < worker_count_) {
        try {
            workers_.emplace_back([this] { worker_loop(); });
        } catch (const std::system_error&) {
            break;
        }
    }
    return !workers_.empty();
}

bool ImageLoadPool::submit(ImageLoadJob&& job) {
    if (!start_workers()) return false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Queued{next_seq_++, std::move(job)});
    }
    work_ready_.notify_one();
    return true;
}

void ImageLoadPool::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Queued q = std::move(queue_.front());
        queue_.pop_front();
        // Recording the frame here keeps a job counted as unfinished between leaving the queue and
        // reaching finished_; without it, waiters and take_finished would treat the job as done
        // too early.
        running_.push_back(Running{q.seq, q.job.frame});
        lock.unlock();

        ImageLoadResult result;
        try {
            result = run_image_load(q.job);
        } catch (const std::bad_alloc&) {
            // Nothing could be held: the load ends as an unreadable file does.
            result = ImageLoadResult();
            // The frame and keys are kept so that the empty result (read false) still reaches its
            // own frame and sets has_alpha from the keys.
            result.frame = q.job.frame;
            result.key_a = q.job.key_a;
            result.key_b = q.job.key_b;
        }

        lock.lock();
        running_.erase(std::find_if(running_.begin(), running_.end(),
                                    [&](const Running& r) { return r.seq == q.seq; }));
        // Workers finish out of order; if job 3 lands before job 2, upper_bound puts 2 ahead of 3,
        // keeping finished_ ascending.
        auto at = std::upper_bound(finished_.begin(), finished_.end(), q.seq,
                                   [](uint64_t seq, const Finished& f) { return seq < f.seq; });
        finished_.insert(at, Finished{q.seq, std::move(result)});
        // All waiters are woken because each may be waiting on a different frame.
        job_finished_.notify_all();
    }
}

bool ImageLoadPool::unfinished_locked(const Frame* frame) const {
    if (frame == nullptr) return !queue_.empty() || !running_.empty();
    // The maximum value is the sentinel for no unfinished job for this frame.
    return first_unfinished_locked(frame) != std::numeric_limits<uint64_t>::max();
}

uint64_t ImageLoadPool::first_unfinished_locked(const Frame* frame) const {
    uint64_t first = std::numeric_limits<uint64_t>::max();
    for (const Running& r : running_)
        if (r.frame == frame) first = std::min(first, r.seq);
    // The queue is in submission order: its first match is its lowest.
    for (const Queued& q : queue_) {
        if (q.job.frame == frame) {
            first = std::min(first, q.seq);
            break;
        }
    }
    return first;
}

bool ImageLoadPool::unfinished(const Frame* frame) const {
    std::lock_guard lock(mutex_);
    return unfinished_locked(frame);
}

bool ImageLoadPool::wait_finished(const Frame* frame, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked again at the deadline, so false means a job for the frame was still
    // queued or running.
    return job_finished_.wait_for(lock, timeout, [&] { return !unfinished_locked(frame); });
}

std::vector<ImageLoadResult> ImageLoadPool::take_finished(const Frame* frame) {
    std::vector<ImageLoadResult> out;
    std::lock_guard lock(mutex_);
    if (finished_.empty()) return out;
    std::vector<Finished> kept;
    for (Finished& f : finished_) {
        const bool wanted = frame == nullptr || f.result.frame == frame;
        // For example, with jobs 0 and 1 for one frame, job 1 finished and job 0 running, the
        // first unfinished is 0, so job 1 stays in kept. Results for other frames also stay.
        // Because finished_ is ascending, out keeps submission order.
        if (wanted && f.seq < first_unfinished_locked(f.result.frame)) {
            out.push_back(std::move(f.result));
        } else {
            kept.push_back(std::move(f));
        }
    }
    finished_ = std::move(kept);
    return out;
}

}  // namespace tarv
