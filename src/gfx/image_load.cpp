/*
 * Turns a picture file's bytes into something a frame can take, then places it. BMP bytes are kept
 * as they are and drawn at placement, while FD and FE images are decoded up front. A load job
 * reads the file, decodes it and returns a result, which place_image_load later draws into the
 * frame.
 */
#include "gfx/image_load.h"

#include <utility>

namespace tarv {

DecodedPicture decode_picture(std::vector<uint8_t> bytes, int64_t max_pixels) {
    DecodedPicture p;
    p.kind = image_kind(bytes);
    switch (p.kind) {
        case ImageKind::bmp:
            // BMP rows are drawn straight from the file: placing them needs the
            // frame's depth and pixels, which only the script thread may read.
            p.ok = true;
            p.bmp = std::move(bytes);
            break;
        case ImageKind::fd:
            p.ok = decode_fd(bytes, p.image, max_pixels);
            break;
        case ImageKind::fe:
            p.ok = decode_fe(bytes, p.image, max_pixels);
            break;
        case ImageKind::unknown:
            break;
    }
    // A failed decode leaves an empty image rather than partial pixels.
    if (!p.ok) p.image = DecodedImage();
    return p;
}

bool place_picture(Frame& frame, int x, int y, const DecodedPicture& picture, int key_a, int key_b,
                   TouchReport* touched) {
    if (!picture.ok) return false;
    if (picture.kind == ImageKind::bmp)
        return draw_bmp(frame, x, y, picture.bmp, key_a, key_b, touched);
    place_decoded(frame, x, y, picture.image, key_a, key_b, touched);
    return true;
}

std::string picture_file_name(std::string_view name) {
    // Every name gets ".bmp", whatever format the bytes turn out to be.
    return std::string(name) + ".bmp";
}

ImageLoadResult run_image_load(const ImageLoadJob& job) {
    ImageLoadResult r;
    r.frame = job.frame;
    r.x = job.x;
    r.y = job.y;
    r.key_a = job.key_a;
    r.key_b = job.key_b;
    r.name = job.name;
    r.origin = job.origin;
    std::vector<uint8_t> bytes;
    // With no reader, or a read that returns zero or less, read stays false and nothing is
    // decoded.
    if (!job.read || job.read(picture_file_name(job.name), bytes, r.out_of_memory) <= 0) return r;
    r.read = true;
    r.picture = decode_picture(std::move(bytes));
    return r;
}

bool place_image_load(Frame& frame, const ImageLoadResult& result, TouchReport& touched,
                      bool* drawn) {
    // has_alpha is set from the keys even when the read failed; the return value says whether
    // bytes were read, while drawn says whether anything was placed.
    frame.has_alpha = result.key_a == 0 && result.key_b == 0 ? 1 : 0;
    touched = TouchReport{};
    if (drawn) *drawn = false;
    if (!result.read) return false;
    const bool placed = place_picture(frame, result.x, result.y, result.picture, result.key_a,
                                      result.key_b, &touched);
    if (drawn) *drawn = placed;
    frame.dirty = 1;
    return true;
}

}  // namespace tarv
