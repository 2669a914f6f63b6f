/*
 * Recognises picture data by its first bytes and reads its three header values; draws BMP data
 * straight from the bytes and decodes FD and FE data first. Data that probe_image_header accepts,
 * such as an '8P' or 'FC' header, is not drawable, since image_kind knows only FD, FE and BM.
 */
#include "gfx/image_bytes.h"
#include "gfx/image_codec.h"

namespace tarv {

bool probe_image_header(Bytes d, ImageHeader& out) {
    if (d.size() >= 2 && d[0] == '8' && d[1] == 'P') {
        // An '8P' prefix that is too short for its header fails here rather than being read as
        // BMP.
        if (d.size() < 6) return false;
        out = {int32_t(read_u16(d, 2)), int32_t(read_u16(d, 4)), 8};
        return true;
    }
    if (d.size() >= 2 && d[0] == 'F' &&
        (d[1] == 'C' || d[1] == 'D' || d[1] == 'E' || d[1] == 'c' || d[1] == 'd' || d[1] == 'e')) {
        if (d.size() < 8) return false;
        // The third value is taken as a signed byte.
        out = {int32_t(read_u16(d, 4)), int32_t(read_u16(d, 6)), int32_t(int8_t(d[2]))};
        return true;
    }
    // Any other data of 30 bytes or more is read at the BMP header offsets 18, 22 and 28, without
    // checking for 'BM'.
    if (d.size() < 30) return false;
    out = {read_s32(d, 18), read_s32(d, 22), int32_t(read_u16(d, 28))};
    return true;
}

ImageKind image_kind(Bytes d) {
    if (d.size() < 2) return ImageKind::unknown;
    if (d[0] == 'F' && (d[1] == 'D' || d[1] == 'd')) return ImageKind::fd;
    if (d[0] == 'F' && (d[1] == 'E' || d[1] == 'e')) return ImageKind::fe;
    if (d[0] == 'B' && d[1] == 'M') return ImageKind::bmp;
    return ImageKind::unknown;
}

bool draw_image(Frame& frame, int x, int y, Bytes data, int key_a, int key_b, TouchReport* touched,
                int64_t max_pixels) {
    switch (image_kind(data)) {
        case ImageKind::bmp:
            return draw_bmp(frame, x, y, data, key_a, key_b, touched);
        case ImageKind::fd:
        case ImageKind::fe: {
            DecodedImage image;
            // Decoding fails when the data is broken or the image exceeds max_pixels; nothing is
            // then placed.
            bool ok = image_kind(data) == ImageKind::fd ? decode_fd(data, image, max_pixels)
                                                        : decode_fe(data, image, max_pixels);
            if (!ok) return false;
            place_decoded(frame, x, y, image, key_a, key_b, touched);
            return true;
        }
        case ImageKind::unknown:
            break;
    }
    return false;
}

}  // namespace tarv
