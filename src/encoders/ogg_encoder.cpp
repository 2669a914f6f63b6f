/*
 * Encodes interleaved float PCM into an in-memory Ogg Vorbis stream with libvorbis and libogg.
 * encode_ogg sets up VBR encoding and the comment tags, then writes the three header packets. It
 * then feeds samples in 1024-frame chunks and turns each analysed block into packets and pages,
 * each appended through append_page. A final zero-length write marks the end of input, after which
 * the remaining pages are flushed and the library state is cleared.
 */
#include "encoders/ogg_encoder.h"

#include <vorbis/vorbisenc.h>

#include <stdexcept>

namespace tarv {

namespace {

void append_page(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> encode_ogg(const std::vector<float>& interleaved,
                                const OggEncodeOptions& options) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Throws when the channel count, rate and quality cannot be configured for VBR encoding.
    if (vorbis_encode_init_vbr(&info, options.channels, options.rate, options.quality) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr failed");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const auto& [tag, value] : options.comments)
        vorbis_comment_add_tag(&comment, tag.c_str(), value.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x5eed);

    std::vector<uint8_t> out;
    ogg_packet header, comment_header, setup;
    // Flushing right after the three header packets puts them on pages of their own, so audio data
    // starts on a fresh page.
    vorbis_analysis_headerout(&dsp, &comment, &header, &comment_header, &setup);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &comment_header);
    ogg_stream_packetin(&stream, &setup);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page)) append_page(out, page);

    const int channels = options.channels;
    // A trailing partial frame is ignored; for example 2049 stereo floats give 1024 frames.
    const size_t frames = interleaved.size() / size_t(channels);
    constexpr size_t kChunk = 1024;
    bool finished = false;
    for (size_t at = 0; !finished;) {
        const size_t n = std::min(kChunk, frames - at);
        // Once every frame is written, a zero-length write tells the encoder the input has ended,
        // so it emits its last blocks and the end-of-stream page.
        if (n == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = interleaved[(at + i) * size_t(channels) + size_t(c)];
            vorbis_analysis_wrote(&dsp, int(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    append_page(out, page);
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
        if (n == 0) finished = true;
    }
    while (ogg_stream_flush(&stream, &page)) append_page(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace tarv
