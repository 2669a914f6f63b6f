// The store of 8192 frame slots. Frame numbers are the scripts' handles.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "gfx/frame.h"

namespace tarv {

constexpr int kFrameSlots = 8192;

struct FrameStore {
    std::array<std::unique_ptr<Frame>, kFrameSlots> slots;
    int last_width = 0, last_height = 0;
    std::string last_creation_site;
    std::string last_image_name;
    Frame* at(int number) const {
        return number >= 0 && number < kFrameSlots ? slots[size_t(number)].get() : nullptr;
    }
};

}  // namespace tarv
