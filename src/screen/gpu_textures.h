// Frame textures of the `gpu` back-end: one texture per frame, sized to the
// next power of two, re-uploaded only when the frame is dirty.
#pragma once

#include <cstdint>
#include <vector>

namespace tarv {

class GpuDevice;
struct Engine;
struct Frame;

// Converts a frame into texels (top-down) of tw x th: 8-bit frames become
// alpha-only texels ((index + alpha_add) mod 256, colour 0); 32-bit frames
// with alpha are copied; without alpha they get alpha 255, and pure green
// becomes fully transparent. A texture smaller than the frame samples it.
void frame_to_texels(const Frame& frame, int alpha_add, int tw, int th,
                     std::vector<uint32_t>& texels);

// Smallest power of two not below n, at most `limit`.
int texture_side(int n, int limit);

// Makes sure the frame has an up-to-date texture; false when none can be made.
bool frame_texture_upload(GpuDevice& device, Frame& frame, int alpha_add);

// Releases every frame's texture and marks every frame dirty.
void frame_textures_release(Engine& engine);

}  // namespace tarv
