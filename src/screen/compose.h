// Composition of the draw list: in software into the screen image (only the
// dirty rectangle), or on the GPU device as textured quads.
#pragma once

namespace tarv {

class FrameTextures;
class MovieTexture;
class GpuDevice;
struct ScreenView;

enum class ComposeResult { present, nothing, link_loop };

// Both end with `link_loop`, drawing nothing more, when the draw list loops.
ComposeResult compose_software(const ScreenView& view);
// Draws the whole draw list on the device, each frame through its texture
// in `textures` (uploaded when new or dirty), and a playing movie above it.
ComposeResult compose_gpu(const ScreenView& view, GpuDevice& device, FrameTextures& textures,
                          MovieTexture& movie);

}  // namespace tarv
