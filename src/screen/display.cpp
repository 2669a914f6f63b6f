#include "screen/display.h"

#include <memory>

#include "runtime/engine.h"
#include "screen/gpu_display.h"
#include "screen/software_display.h"

namespace tarv {

void display_select(Engine& engine, bool use_directx, bool use_direct3d) {
    ScreenState& s = engine.screen;
    s.use_directx = use_directx ? 1 : 0;
    s.use_direct3d = use_directx && use_direct3d ? 1 : 0;
    engine.frames.device_textures = s.use_direct3d != 0;
    // The old back-end goes first (with its textures); frames must never
    // report to it afterwards.
    engine.frames.observer = nullptr;
    if (s.use_direct3d)
        s.display = std::make_unique<GpuDisplay>(engine.platform);
    else
        s.display = std::make_unique<SoftwareDisplay>();
    engine.frames.observer = s.display.get();
}

}  // namespace tarv
