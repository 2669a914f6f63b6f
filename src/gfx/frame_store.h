// The store of 8192 frame slots. Frame numbers are the scripts' handles.
// It also holds the two drawing tables built at start-up and the bookkeeping
// of background image loads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/frame.h"
#include "gfx/frame_observer.h"

namespace tarv {

constexpr int kFrameSlots = 8192;

// Built once by build_draw_tables at start-up.
struct DrawTables {
    std::array<int32_t, 256> shuffle{};      // dissolve order, a permutation of 0..255
    std::array<uint8_t, 1024> sqrt_table{};  // entry i = floor(sqrt(64 * i))
};

// A rectangle a background load finished drawing; marked on its frame on
// the script thread (flush_frame_touches), never from the loader.
struct PendingTouch {
    Frame* frame = nullptr;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool has_rect = false;
};

struct ImageLoaderThreads;  // gfx/image_load.cpp

struct FrameStore {
    FrameStore();
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    std::array<std::unique_ptr<Frame>, kFrameSlots> slots;
    int last_width = 0, last_height = 0;
    std::string last_creation_site;
    std::string last_image_name;
    DrawTables tables;

    // Set by the display back-end: told before a frame's pixels are freed or
    // replaced. Not told anything when the store itself goes away.
    FrameObserver* observer = nullptr;
    // True when the back-end keeps frames as device textures (texture_mode 2).
    bool device_textures = false;

    std::mutex touch_mutex;
    std::vector<PendingTouch> pending_touches;
    std::unique_ptr<ImageLoaderThreads> loaders;

    Frame* at(int number) const {
        return number >= 0 && number < kFrameSlots ? slots[size_t(number)].get() : nullptr;
    }
};

}  // namespace tarv
