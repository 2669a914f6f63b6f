#include "screen/display.h"

#include "engine.h"
#include "platform/platform.h"

namespace tarv {
namespace {

void release_frame_texture(Engine& engine, Frame& frame) {
    if (GpuDevice* device = engine.platform.gpu_device()) device->destroy_texture(frame.texture);
    frame.texture = 0;
}

}  // namespace

void display_select(Engine& engine, bool use_directx, bool use_direct3d) {
    ScreenState& s = engine.screen;
    s.use_directx = use_directx ? 1 : 0;
    s.use_direct3d = use_directx && use_direct3d ? 1 : 0;
    s.backend = s.use_direct3d ? Backend::gpu : Backend::software;
    engine.frames.device_textures = s.use_direct3d != 0;
    engine.frames.release_texture = release_frame_texture;
}

}  // namespace tarv
