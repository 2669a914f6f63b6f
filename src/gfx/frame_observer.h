// FrameObserver: told when a frame's pixel block goes away (the frame is
// destroyed or its pixels are replaced), so that whoever keeps copies of a
// frame's pixels elsewhere, such as device textures of the display, can drop
// them. Frame code cannot reach those keepers itself.
#pragma once

namespace tarv {

struct Frame;

class FrameObserver {
  public:
    virtual ~FrameObserver() = default;
    // The frame's current pixels are about to be freed or replaced.
    virtual void frame_released(const Frame& frame) = 0;
};

}  // namespace tarv
