#include "screen/display.h"

#include <memory>

#include "gfx/frame_store.h"
#include "screen/gpu_display.h"
#include "screen/screen_state.h"
#include "screen/screen_view.h"
#include "screen/software_display.h"

namespace tarv {

void display_select(const ScreenView& view, bool use_directx, bool use_direct3d) {
    ScreenState& s = view.screen;
    FrameStore& frames = view.frames;
    s.use_directx = use_directx ? 1 : 0;
    s.use_direct3d = use_directx && use_direct3d ? 1 : 0;
    frames.device_textures = s.use_direct3d != 0;
    // The old back-end goes first (with its textures); frames must never
    // report to it afterwards.
    frames.observer = nullptr;
    if (s.use_direct3d)
        s.display = std::make_unique<GpuDisplay>(view.platform);
    else
        s.display = std::make_unique<SoftwareDisplay>();
    frames.observer = s.display.get();
}

}  // namespace tarv
