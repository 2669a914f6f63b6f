// Background image-load threads. Each thread is kept so that finished ones
// can be joined and the rest waited for before the engine goes away.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tarv {

struct ImageLoaderThreads {
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Entry> threads;

    ImageLoaderThreads() = default;
    ImageLoaderThreads(const ImageLoaderThreads&) = delete;
    ImageLoaderThreads& operator=(const ImageLoaderThreads&) = delete;
    ~ImageLoaderThreads() { join_all(); }

    // Starts `work` on a new thread; false when no thread could be started.
    bool start(std::function<void()> work);
    // Joins the threads that have finished.
    void reap();
    void join_all();
};

}  // namespace tarv
