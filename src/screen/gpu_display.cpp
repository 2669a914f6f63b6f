#include "screen/gpu_display.h"

#include "runtime/engine.h"
#include "screen/sprites.h"

namespace tarv {

ComposeResult GpuDisplay::compose(Engine& engine) {
    GpuDevice* device = platform_.gpu_device();
    on_device_ = device != nullptr;
    if (!device) return software_.compose(engine);
    // A device that lost its textures gets them again from the frames.
    if (device->device_reset()) {
        textures_.release_all(device);
        movie_.forget();
    }
    // The scene is redrawn whole, so a new movie frame redraws it all.
    if (engine.movie.picture().fresh) mark_screen_dirty(engine.screen);
    return compose_gpu(engine, *device, textures_, movie_);
}

void GpuDisplay::present(Engine& engine) {
    // The device presented its own scene in end_frame.
    if (on_device_)
        reset_dirty(engine.screen);
    else
        software_.present(engine);
}

void GpuDisplay::frame_released(const Frame& frame) {
    textures_.release(platform_.gpu_device(), frame);
}

}  // namespace tarv
