// The GPU device of an SDL window: textures and textured triangles through
// SDL_Renderer and SDL_RenderGeometry, additive drawing through
// SDL_BLENDMODE_ADD, device loss seen through the renderer's reset events.
// It maps the device's conventions (platform.h) onto SDL's: every texture
// gets a transparent border one texel wide, texture coordinates are moved
// inside the border and kept within 0..1 (SDL refuses a draw with any
// coordinate outside), positions move by half a pixel to SDL's pixel
// centres, and a quad showing its texels one to one is drawn as a copy.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>

#include "platform/platform.h"

namespace tarv {

class SdlGpuDevice : public GpuDevice {
  public:
    // `begin` points the renderer at the canvas the frame is drawn on;
    // `show` puts the finished canvas on the window.
    SdlGpuDevice(SDL_Renderer* renderer, std::function<void()> begin, std::function<void()> show)
        : renderer_(renderer), begin_(std::move(begin)), show_(std::move(show)) {}
    ~SdlGpuDevice() override;
    SdlGpuDevice(const SdlGpuDevice&) = delete;
    SdlGpuDevice& operator=(const SdlGpuDevice&) = delete;

    int create_texture(int width, int height) override;
    void destroy_texture(int handle) override;
    // `pixels` is the whole top-down image; only `rect` of it is uploaded.
    bool update_texture(int handle, const uint32_t* pixels, int pitch, Rect rect) override;
    void begin_frame(uint32_t clear_colour) override;
    // Handle 0 draws untextured triangles in the vertex colours.
    void draw_triangles(int handle, const GpuVertex* vertices, int count, GpuBlend blend) override;
    void end_frame() override;
    bool device_reset() override;

    // Called by the platform on SDL_RENDER_TARGETS_RESET / SDL_RENDER_DEVICE_RESET;
    // after a device reset every texture is gone.
    void on_reset(bool device_lost);

  private:
    // Reports the first draw SDL refuses.
    void report(int sdl_result);

    struct Texture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;  // as asked for
        int border = 0;             // 1, or 0 when a texture with a border could not be made
    };
    SDL_Renderer* renderer_;
    std::function<void()> begin_, show_;
    std::map<int, Texture> textures_;
    int next_handle_ = 1;
    bool reset_ = false;
    bool draw_failed_ = false;  // a failed draw was reported
};

}  // namespace tarv
