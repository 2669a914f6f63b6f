// A byte reader for the picture loads whose files can be held back until
// released, so that a test decides when a worker finishes.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gfx/image_load.h"

namespace tarv::image_test {

struct GatedFiles {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, std::vector<uint8_t>> files;
    std::set<std::string> held;
    int reads = 0;

    void hold(const std::string& f) {
        std::lock_guard l(m);
        held.insert(f);
    }
    void release(const std::string& f) {
        {
            std::lock_guard l(m);
            held.erase(f);
        }
        cv.notify_all();
    }
    ImageByteReader reader() {
        return [this](std::string_view file, std::vector<uint8_t>& out, bool& oom) {
            std::unique_lock l(m);
            cv.wait(l, [&] { return !held.count(std::string(file)); });
            ++reads;
            auto it = files.find(std::string(file));
            if (it == files.end()) return int64_t(0);
            if (it->second.empty()) {
                oom = true;  // an empty entry stands for bytes that could not be held
                return int64_t(0);
            }
            out = it->second;
            return int64_t(out.size());
        };
    }
};

}  // namespace tarv::image_test
