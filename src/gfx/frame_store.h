// The store of 8192 frame slots. Frame numbers are the scripts' handles.
// It also holds the two drawing tables built at start-up and the pool that
// runs background picture loads.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gfx/frame.h"
#include "gfx/frame_observer.h"
#include "gfx/image_load_pool.h"

namespace tarv {

constexpr int kFrameSlots = 8192;

// Built once by build_draw_tables at start-up.
struct DrawTables {
    std::array<int32_t, 256> shuffle{};      // dissolve order, a permutation of 0..255
    std::array<uint8_t, 1024> sqrt_table{};  // entry i = floor(sqrt(64 * i))
};

struct FrameStore {
    FrameStore() = default;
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

    // Background picture loads; declared after the slots so that it goes
    // (stopping its workers) first. Workers never touch frames anyway.
    ImageLoadPool loads;

    Frame* at(int number) const {
        return number >= 0 && number < kFrameSlots ? slots[size_t(number)].get() : nullptr;
    }
    // Puts a frame (or nothing) into a slot; the number must be in range.
    void place(int number, std::unique_ptr<Frame> frame) {
        slots[size_t(number)] = std::move(frame);
        if (slots[size_t(number)] && number >= slot_end) slot_end = number + 1;
    }
    // One past the highest slot ever filled: passes over every frame (the
    // screen's pull of touched rectangles, per sprite command) stop there
    // instead of walking all 8192 slots.
    int used_end() const { return slot_end; }

  private:
    int slot_end = 0;
};

}  // namespace tarv
