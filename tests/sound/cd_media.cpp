/*
 * Builds ripped-track audio files for the CD tests. write_wave packs interleaved 16-bit samples
 * into little-endian bytes and lets sound_test::make_wave wrap them in a WAVE header. write_flac
 * drives FFmpeg's FLAC encoder in a fixed order: create the output and codec contexts, open the
 * codec, copy its parameters to the stream, open the file and write the header. It then sends
 * frames of at most enc->frame_size sample frames, draining packets after each send, and finally
 * flushes, writes the trailer and frees everything.
 */
#include "cd_media.h"

#include <fstream>

#include "wave_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tarv::cd_test {

void write_wave(const std::filesystem::path& path, uint32_t rate, uint16_t channels,
                const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Low byte first: a sample of -2 (0xFFFE) is written as FE then FF, the byte order WAVE
        // PCM uses.
        bytes[2 * i] = uint8_t(samples[i]);
        bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    const auto file = sound_test::make_wave(rate, channels, 16, bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

namespace {

// Pulls every packet the encoder has ready. EAGAIN (wants more input) or EOF (fully flushed) ends
// the loop as success. Timestamps are rescaled because the muxer may choose a stream time base
// different from the encoder's 1/44100.
bool drain(AVCodecContext* enc, AVFormatContext* out, AVStream* st, AVPacket* pkt) {
    for (;;) {
        const int r = avcodec_receive_packet(enc, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(out, pkt) < 0) return false;
    }
}

}  // namespace

bool write_flac(const std::filesystem::path& path, const std::vector<int16_t>& stereo) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    AVFormatContext* out = nullptr;
    // Returns before anything else is allocated when no FLAC encoder exists or no output context
    // can be made.
    if (!codec || avformat_alloc_output_context2(&out, nullptr, "flac", path.c_str()) < 0)
        return false;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVStream* st = avformat_new_stream(out, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // A failed allocation skips setup and encoding, but the cleanup at the end still runs.
    bool ok = enc && st && pkt && frame;
    if (ok) {
        enc->sample_fmt = AV_SAMPLE_FMT_S16;
        enc->sample_rate = 44100;
        enc->time_base = {1, 44100};
        AVChannelLayout layout = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&enc->ch_layout, &layout);
        ok = avcodec_open2(enc, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(st->codecpar, enc) >= 0 &&
             avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(out, nullptr) >= 0;
    }
    // Two samples make one stereo frame, so 30000 samples give 15000 frames; an odd trailing
    // sample is dropped.
    const size_t total = stereo.size() / 2;
    for (size_t at = 0; ok && at < total;) {
        // The last frame takes the remainder: with a frame size of 4096 and 10000 frames, the
        // sizes are 4096, 4096 and 1808.
        const int n = int(std::min<size_t>(size_t(enc->frame_size), total - at));
        // Releases the previous buffer so that av_frame_get_buffer allocates one sized for this
        // frame's sample count.
        av_frame_unref(frame);
        frame->nb_samples = n;
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = 44100;
        av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        if (!ok) break;
        // Packed S16 stereo is 4 bytes per frame, all in data[0].
        std::memcpy(frame->data[0], stereo.data() + at * 2, size_t(n) * 4);
        // pts counts sample frames, which matches the encoder's 1/44100 time base.
        frame->pts = int64_t(at);
        ok = avcodec_send_frame(enc, frame) >= 0 && drain(enc, out, st, pkt);
        at += size_t(n);
    }
    // A null frame flushes the encoder, so drain then stops at EOF.
    if (ok) ok = avcodec_send_frame(enc, nullptr) >= 0 && drain(enc, out, st, pkt);
    if (ok) ok = av_write_trailer(out) >= 0;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&enc);
    // pb is set only if avio_open succeeded, and it is closed before the context is freed.
    if (out && out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

}  // namespace tarv::cd_test
