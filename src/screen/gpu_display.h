// The `gpu` display back-end: every sprite a textured quad on the platform's
// GPU device, the whole screen each pass. It owns the frames' textures and
// drops a frame's texture when the frame's pixels go away. While the platform
// has no device (headless) it composes and presents in software.
#pragma once

#include "screen/display_backend.h"
#include "screen/gpu_textures.h"
#include "screen/movie_layer.h"
#include "screen/software_display.h"

namespace tarv {

class Platform;

class GpuDisplay final : public DisplayBackend {
  public:
    // Textures still on the device when the back-end goes are left to the
    // device: the platform may already be gone by then, and every frame's
    // texture is released when the frames are destroyed at shut-down.
    explicit GpuDisplay(Platform& platform) : platform_(platform) {}
    GpuDisplay(const GpuDisplay&) = delete;
    GpuDisplay& operator=(const GpuDisplay&) = delete;

    Backend kind() const override { return Backend::gpu; }
    ComposeResult compose(const ScreenView& view) override;
    void present(const ScreenView& view) override;
    void frame_released(const Frame& frame) override;

    const FrameTextures& textures() const { return textures_; }

  private:
    Platform& platform_;
    FrameTextures textures_;
    MovieTexture movie_;        // the movie layer's texture
    SoftwareDisplay software_;  // while the platform has no device
    bool on_device_ = false;    // the last compose drew on the device
};

}  // namespace tarv
