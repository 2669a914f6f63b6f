// tarvkit img: pictures in the engine's formats. `decode` turns a BMP, FD or
// FE file into a PNG exactly as the engine loads it; `encode` writes a PNG
// as an FD, FE or BMP file that the engine decodes back to the same pixels.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/png.h"
#include "gfx/frame_ops.h"
#include "gfx/image_bytes.h"
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"
#include "tool_commands.h"

using namespace tarv;

namespace tarvkit {
namespace {

const char kImgHelp[] =
    "usage: tarvkit img decode FILE -o OUT.png\n"
    "       tarvkit img encode FILE --format fd|fe|bmp -o OUT\n"
    "\n"
    "decode  reads a BMP (8, 16, 24 or 32 bits), FD or FE picture, whatever its\n"
    "        file name, and writes it as a PNG the way the engine draws it into\n"
    "        a fresh frame loaded with both keys 0: pixels a BMP skips (pure\n"
    "        blue in 8 and 24 bits) come out transparent, FD and FE pictures\n"
    "        without alpha come out opaque.\n"
    "encode  writes a PNG (or a BMP, FD or FE picture, read as decode reads\n"
    "        it) as FD or FE (with an alpha plane when any pixel is\n"
    "        not fully opaque) or as BMP (24 bits, or 32 bits when the picture\n"
    "        has alpha or pure blue pixels). Loaded with both keys 0, the engine\n"
    "        gets the PNG's pixels back exactly.\n";

// Reads the whole file in binary; false only when it cannot be opened or a hard read error sets
// badbit, so reaching end of file is not a failure and an empty file gives an empty vector.
bool read_file(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Truncates the target first; if it cannot be opened, the write does nothing and the stream tests
// false, so one check covers both open and write failures.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// A picture read whole, top row first, as 0xAARRGGBB pixels.
struct Picture {
    // Packed row-major with no padding: pixel (x, y) is at y*width+x, row 0 is the top row.
    std::vector<uint32_t> top_down;
    int width = 0, height = 0;
};

// Decides by the fixed 8-byte PNG signature alone; anything shorter than 8 bytes is never taken as
// PNG.
bool is_png(const std::vector<uint8_t>& bytes) {
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

// The engine reads a BMP's pixels (and an 8-bit palette) right after a
// 40-byte info header, whatever size the header gives: a picture written
// with a larger header, as image editors write by default, comes out
// shifted and with wrong colours. Says so, and how to write it instead.
void warn_about_bmp_header(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The info header's size field is the 32-bit value at byte 14, right after the 14-byte file
    // header, so at least 18 bytes are needed to read it.
    if (bytes.size() < 18) return;
    const uint32_t header = uint32_t(read_s32(bytes, 14));
    // Sizes of 40 or less pass silently; a 108- or 124-byte header triggers the warning.
    if (header <= 40) return;
    std::fprintf(stderr,
                 "tarvkit img: warning: %s has a %u-byte BMP info header; the engine reads the "
                 "pixels as if it had the plain 40-byte one, so the picture comes out shifted. "
                 "Write it with a 40-byte header (ImageMagick: convert IN BMP3:OUT.bmp) or make "
                 "it from a PNG with tarvkit img encode PNG --format bmp.\n",
                 path.c_str(), header);
}

// Reads a PNG, BMP, FD or FE file (by its contents, whatever its name); a
// BMP, FD or FE picture comes out as the engine draws it into a fresh frame
// loaded with both keys 0. False after printing why.
bool load_picture(const std::string& in_path, Picture& picture) {
    std::vector<uint8_t> bytes;
    if (!read_file(in_path, bytes)) {
        std::fprintf(stderr, "tarvkit img: cannot read %s\n", in_path.c_str());
        return false;
    }
    // Aliases into `picture`, so each branch below fills the result in place.
    std::vector<uint32_t>& top_down = picture.top_down;
    int& width = picture.width;
    int& height = picture.height;
    // The PNG signature is tested before `image_kind`, so a PNG is recognised whatever its file
    // name.
    if (is_png(bytes)) {
        PngImage png;
        // `read_png` reads the file again from its path rather than from `bytes`.
        if (!read_png(in_path, png)) {
            std::fprintf(stderr, "tarvkit img: %s is not a valid PNG picture\n", in_path.c_str());
            return false;
        }
        width = png.width;
        height = png.height;
        top_down = std::move(png.pixels);
        return true;
    }
    const ImageKind kind = image_kind(bytes);
    if (kind == ImageKind::fd || kind == ImageKind::fe) {
        DecodedImage image;
        bool ok = kind == ImageKind::fd ? decode_fd(bytes, image) : decode_fe(bytes, image);
        if (!ok) {
            std::fprintf(stderr, "tarvkit img: %s is not a valid picture\n", in_path.c_str());
            return false;
        }
        width = image.width;
        height = image.height;
        top_down.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            // Decoded FD/FE pixels are stored bottom row first, so output row y comes from stored
            // row height-1-y; with height 4, output row 0 is stored row 3.
            const uint32_t* row = image.pixels.data() + size_t(height - 1 - y) * size_t(width);
            for (int x = 0; x < width; ++x) {
                uint32_t v = row[x];
                // Only 32-bit pictures keep their alpha byte; any other depth gets 0xFF forced in,
                // which makes it fully opaque.
                top_down[size_t(y) * size_t(width) + size_t(x)] =
                    image.bpp == 32 ? v : (v | 0xFF000000u);
            }
        }
    } else if (kind == ImageKind::bmp) {
        warn_about_bmp_header(in_path, bytes);
        ImageHeader header;
        // Size is checked before a frame is allocated; the product is taken in 64 bits so that,
        // for example, 70000×70000 cannot overflow int before the comparison with
        // `kMaxImagePixels`.
        if (!probe_image_header(bytes, header) || header.width <= 0 || header.height <= 0 ||
            int64_t(header.width) * header.height > kMaxImagePixels) {
            std::fprintf(stderr, "tarvkit img: %s has an unusable size\n", in_path.c_str());
            return false;
        }
        auto frame = create_frame(header.width, header.height, 32, 2);
        // A frame that could not be created and a draw that failed give the same message.
        if (!frame || !draw_bmp(*frame, 0, 0, bytes, 0, 0, nullptr)) {
            std::fprintf(stderr, "tarvkit img: %s is not a valid picture\n", in_path.c_str());
            return false;
        }
        width = header.width;
        height = header.height;
        top_down.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            // Each frame row y is copied whole into row y of `top_down`, width*4 bytes for 32-bit
            // pixels, so no row flip is done here.
            std::memcpy(&top_down[size_t(y) * size_t(width)], pixel_address(*frame, 0, y),
                        size_t(width) * 4);
        }
    } else {
        std::fprintf(stderr, "tarvkit img: %s is not a PNG, BMP, FD or FE picture\n",
                     in_path.c_str());
        return false;
    }
    return true;
}

// Returns 1 when reading or writing fails, 0 otherwise.
int decode(const std::string& in_path, const std::string& out_path) {
    Picture picture;
    if (!load_picture(in_path, picture)) return 1;
    // The stride passed equals the width because `top_down` has no row padding.
    if (!write_png(out_path, picture.top_down.data(), picture.width, picture.height, picture.width,
                   true)) {
        std::fprintf(stderr, "tarvkit img: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}

// A bad format is rejected with 2 before the input is read; read, encode and write failures return
// 1.
int encode(const std::string& in_path, const std::string& format, const std::string& out_path) {
    if (format != "fd" && format != "fe" && format != "bmp") {
        std::fprintf(stderr, "tarvkit img: unknown format '%s' (fd, fe or bmp)\n", format.c_str());
        return 2;
    }
    Picture png;
    if (!load_picture(in_path, png)) return 1;
    // The formats store the bottom row first.
    std::vector<uint32_t> pixels(size_t(png.width) * size_t(png.height));
    // Becomes true as soon as any pixel's top byte is not 0xFF; only the FD and FE encoders are
    // given it.
    bool alpha = false;
    for (int y = 0; y < png.height; ++y) {
        for (int x = 0; x < png.width; ++x) {
            uint32_t v = png.top_down[size_t(y) * size_t(png.width) + size_t(x)];
            alpha = alpha || (v >> 24) != 0xFF;
            // Flips rows into bottom-first order: top row y=0 lands in stored row height-1.
            pixels[size_t(png.height - 1 - y) * size_t(png.width) + size_t(x)] = v;
        }
    }
    std::vector<uint8_t> out;
    if (format == "fd") {
        out = encode_fd(png.width, png.height, pixels, alpha);
    } else if (format == "fe") {
        out = encode_fe(png.width, png.height, pixels, alpha);
    } else {
        out = encode_bmp(png.width, png.height, pixels);
    }
    // The encoders give an empty vector when they refuse the size, which is reported as too large.
    if (out.empty()) {
        std::fprintf(stderr, "tarvkit img: the picture is too large for %s\n", format.c_str());
        return 1;
    }
    if (!write_file(out_path, out)) {
        std::fprintf(stderr, "tarvkit img: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Returns 0 on success or help, 1 on read, encode or write failure, and 2 on usage errors.
int img_main(const Args& args) {
    std::string verb, input, output, format;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kImgHelp, stdout);
            return 0;
        }
        // `-o` and `--format` take the next argument as their value; given as the last argument,
        // they fall through and are taken as the verb or the input.
        if ((a == "-o" || a == "--format") && i + 1 < args.size()) {
            (a == "-o" ? output : format) = args[++i];
        } else if (verb.empty()) {
            verb = a;
        } else if (input.empty()) {
            input = a;
        } else {
            std::fprintf(stderr, "tarvkit img: unexpected argument '%s'\n", a.c_str());
            return 2;
        }
    }
    std::string missing;
    // Checks run in order and only the first problem found is reported with the help text.
    if (verb != "decode" && verb != "encode") {
        missing = verb.empty() ? "decode or encode" : "decode or encode, not '" + verb + "'";
    } else if (input.empty()) {
        missing = "the picture to " + verb;
    } else if (output.empty()) {
        missing = "-o OUT";
    } else if (verb == "encode" && format.empty()) {
        missing = "--format fd|fe|bmp";
    } else if (verb == "decode" && !format.empty()) {
        std::fprintf(stderr, "tarvkit img: decode always writes PNG; --format is for encode\n");
        return 2;
    }
    if (!missing.empty()) {
        std::fprintf(stderr, "tarvkit img: missing %s\n\n%s", missing.c_str(), kImgHelp);
        return 2;
    }
    return verb == "decode" ? decode(input, output) : encode(input, format, output);
}

}  // namespace tarvkit
