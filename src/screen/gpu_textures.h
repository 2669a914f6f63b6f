// Frame textures of the `gpu` back-end: one texture per frame, sized to the
// next power of two, uploaded again only when the frame is dirty; and the
// conversion of frame pixels into texels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tarv {

class GpuDevice;
struct Frame;

// Converts a frame into texels (top-down) of tw x th: 8-bit frames become
// alpha-only texels ((index + alpha_add) mod 256, colour 0); 32-bit frames
// with alpha are copied; without alpha they get alpha 255, and pure green
// becomes fully transparent. A texture smaller than the frame samples it.
void frame_to_texels(const Frame& frame, int alpha_add, int tw, int th,
                     std::vector<uint32_t>& texels);

// Smallest power of two not below n, at most `limit`.
int texture_side(int n, int limit);

// The texture of each frame on one device, keyed by the frame record. A
// frame whose pixels go away must be released before its record is reused.
class FrameTextures {
  public:
    // The frame's texture, created when missing and uploaded when new or when
    // the frame is dirty (which clears the flag); 0 when none can be made.
    int prepare(GpuDevice& device, Frame& frame);
    // Destroys the frame's texture, if it has one (only forgets it without
    // a device).
    void release(GpuDevice* device, const Frame& frame);
    // Destroys every texture (only forgets them without a device).
    void release_all(GpuDevice* device);

    // The frame's texture handle, 0 when it has none.
    int handle(const Frame& frame) const;
    size_t size() const { return textures_.size(); }

  private:
    struct Texture {
        int handle = 0;
        int width = 0, height = 0;  // texture size, powers of two
    };
    std::unordered_map<const Frame*, Texture> textures_;
    std::vector<uint32_t> texels_;  // conversion buffer, kept between uploads
};

}  // namespace tarv
