// The display back-end: turns the draw list into the window's picture once
// per screen update. `software` composes into the screen image and presents
// its dirty rectangle; `gpu` draws every sprite as a textured quad on the
// platform's GPU device and keeps one texture per frame, which is why every
// back-end also watches frames for pixels that go away.
#pragma once

#include "gfx/frame_observer.h"
#include "screen/compose.h"

namespace tarv {

struct ScreenView;

enum class Backend { software, gpu };

class DisplayBackend : public FrameObserver {
  public:
    virtual Backend kind() const = 0;
    // Draws the draw list; `present` means there is a new picture to show,
    // `link_loop` that the draw list loops (the caller tells the player).
    virtual ComposeResult compose(const ScreenView& view) = 0;
    // Shows what the last compose drew and empties the dirty rectangle.
    virtual void present(const ScreenView& view) = 0;
    void frame_released(const Frame&) override {}
};

}  // namespace tarv
