/*
 * Runs background picture loads, each on its own thread with a done flag. Finished threads are
 * joined when the next one starts, and the store's destructor joins the rest before the frames go.
 */
#include "gfx/frame_store.h"

#include "gfx/loader_threads.h"

namespace tarv {

FrameStore::FrameStore() : loaders(std::make_unique<ImageLoaderThreads>()) {}

// Loader threads write into frames, so they end before the frames go.
FrameStore::~FrameStore() {
    loaders->join_all();
}

bool ImageLoaderThreads::start(std::function<void()> work) {
    reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        // If thread creation throws, the failure is reported as false.
        std::thread t([work = std::move(work), done] {
            work();
            done->store(true, std::memory_order_release);
        });
        threads.push_back(Entry{std::move(t), done});
    } catch (...) {
        return false;
    }
    return true;
}

void ImageLoaderThreads::reap() {
    for (size_t i = 0; i < threads.size();) {
        if (threads[i].done->load(std::memory_order_acquire)) {
            threads[i].thread.join();
            // Removal swaps in the last entry and pops it, so thread order is not kept.
            threads[i] = std::move(threads.back());
            threads.pop_back();
        } else {
            ++i;
        }
    }
}

void ImageLoaderThreads::join_all() {
    for (Entry& e : threads) {
        if (e.thread.joinable()) e.thread.join();
    }
    threads.clear();
}

}  // namespace tarv
