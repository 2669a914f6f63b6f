// The `software` display back-end: the draw list composed into the screen
// image inside the dirty rectangle, that rectangle presented through the
// platform.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/display_backend.h"

namespace tarv {

class SoftwareDisplay final : public DisplayBackend {
  public:
    Backend kind() const override { return Backend::software; }
    ComposeResult compose(const ScreenView& view) override;
    void present(const ScreenView& view) override;

    // How many pictures reached the platform.
    uint64_t presents() const { return presents_; }

  private:
    // The screen image turned top-down for the platform; only the dirty
    // rectangle is refreshed before each present.
    std::vector<uint32_t> buffer_;
    uint64_t presents_ = 0;
};

}  // namespace tarv
