#include "screen/gpu_display.h"

#include "movie/movie_player.h"
#include "platform/platform.h"
#include "screen/screen_view.h"
#include "screen/sprites.h"

namespace tarv {

ComposeResult GpuDisplay::compose(const ScreenView& view) {
    GpuDevice* device = platform_.gpu_device();
    on_device_ = device != nullptr;
    if (!device) return software_.compose(view);
    // A device that lost its textures gets them again from the frames.
    if (device->device_reset()) {
        textures_.release_all(device);
        movie_.forget();
    }
    // The scene is redrawn whole, so a new movie frame redraws it all.
    if (view.movie.picture().fresh) mark_screen_dirty(view.screen);
    return compose_gpu(view, *device, textures_, movie_);
}

void GpuDisplay::present(const ScreenView& view) {
    // The device presented its own scene in end_frame.
    if (on_device_)
        reset_dirty(view.screen);
    else
        software_.present(view);
}

void GpuDisplay::frame_released(const Frame& frame) {
    textures_.release(platform_.gpu_device(), frame);
}

}  // namespace tarv
