/*
 * Encodes small test films with FFmpeg and maps frame numbers to and from flat colours. make_film
 * opens a muxer, a video encoder and, when one is named, an audio encoder. For each frame it fills
 * a YUV 4:2:0 picture through fill_picture and sends sine-tone sound up to that frame's end, all
 * through Writer::send, then flushes both encoders and writes the trailer. Writer owns the FFmpeg
 * objects, so each early false return releases them. frame_colour and frame_of_colour share one
 * colour grid, so a decoded pixel reads back as its frame number.
 */
#include "movie/movie_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace tarv::movie_test {
namespace {

// Each channel holds 20 + digit × 24, so digit 9 gives 236 and stays under 255, and neighbouring
// digits sit 24 apart, three times the ±8 that frame_of_colour accepts.
constexpr int kStep = 24, kBase = 20, kBlue = 128;

// Owns the output context, both codec contexts and one reused packet; the destructor frees
// whatever was made and closes the file only if it was opened.
struct Writer {
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    AVPacket* packet = av_packet_alloc();
    ~Writer() {
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (out) {
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
    }

    // Sends one frame (nullptr drains the encoder) and writes every packet it has ready, moving
    // packet times from the codec's time base to the stream's, which the muxer may change when
    // writing the header.
    bool send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        while (avcodec_receive_packet(codec, packet) == 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0) return false;
        }
        return true;
    }
};

uint8_t clamp8(double v) {
    return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// Converts each pixel to limited-range BT.601 Y, Cb, Cr; chroma comes from the top-left pixel of
// each 2 × 2 block, which is exact for the flat numbered frames.
void fill_picture(AVFrame* f, int number, bool numbered) {
    for (int y = 0; y < f->height; ++y) {
        for (int x = 0; x < f->width; ++x) {
            uint32_t c = frame_colour(number);
            // A soft gradient drifting across the picture, with a moving bar.
            if (!numbered) {
                const int shift = number * 4;
                const bool bar = ((x + shift) / 40) % 8 == 0;
                c = uint32_t(((x + shift) * 2 / 5) & 255) << 16 |
                    uint32_t((y / 2 + number) & 255) << 8 | uint32_t(bar ? 230 : (x + y) / 5);
            }
            const double r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
            f->data[0][y * f->linesize[0] + x] = clamp8(16 + 0.257 * r + 0.504 * g + 0.098 * b);
            if ((x & 1) == 0 && (y & 1) == 0) {
                f->data[1][(y / 2) * f->linesize[1] + x / 2] =
                    clamp8(128 - 0.148 * r - 0.291 * g + 0.439 * b);
                f->data[2][(y / 2) * f->linesize[2] + x / 2] =
                    clamp8(128 + 0.439 * r - 0.368 * g - 0.071 * b);
            }
        }
    }
}

}  // namespace

// Frame number modulo 100: ones in red, tens in green. Frame 45 gives red 140, green 116, blue
// 128; frame 145 gives the same colour.
uint32_t frame_colour(int number) {
    const uint32_t r = uint32_t(kBase + (number % 10) * kStep);
    const uint32_t g = uint32_t(kBase + ((number / 10) % 10) * kStep);
    return r << 16 | g << 8 | kBlue;
}

// Rounds red and green to the nearest digit and rejects blue more than 12 off, a digit outside
// 0..9, or a channel over 8 from its grid value. Red 143, green 110 round to ones 5, tens 4 (110
// is 6 from 116): frame 45.
int frame_of_colour(uint32_t colour) {
    const int r = int((colour >> 16) & 255), g = int((colour >> 8) & 255), b = int(colour & 255);
    if (std::abs(b - kBlue) > 12) return -1;
    const int tens = int(std::lround(double(g - kBase) / kStep));
    const int ones = int(std::lround(double(r - kBase) / kStep));
    if (tens < 0 || tens > 9 || ones < 0 || ones > 9) return -1;
    if (std::abs(r - (kBase + ones * kStep)) > 8 || std::abs(g - (kBase + tens * kStep)) > 8) {
        return -1;
    }
    return tens * 10 + ones;
}

bool make_film(const std::filesystem::path& path, const FilmSpec& spec) {
    Writer w;
    if (avformat_alloc_output_context2(&w.out, nullptr, spec.container.c_str(), path.c_str()) < 0)
        return false;

    const AVCodec* vcodec = avcodec_find_encoder_by_name(spec.video_codec.c_str());
    if (!vcodec) return false;
    w.video = avcodec_alloc_context3(vcodec);
    w.video->width = spec.width;
    w.video->height = spec.height;
    w.video->time_base = {1, spec.rate};
    w.video->framerate = {spec.rate, 1};
    w.video->pix_fmt = AV_PIX_FMT_YUV420P;
    w.video->gop_size = 12;
    w.video->max_b_frames = 0;
    w.video->thread_count = 1;
    if (spec.bit_rate > 0) {
        w.video->bit_rate = spec.bit_rate;
    } else {
        // A fixed fine quantiser keeps the flat colours within a few levels.
        w.video->flags |= AV_CODEC_FLAG_QSCALE;
        // Quantiser 2 in lambda units; with AV_CODEC_FLAG_QSCALE every frame uses it instead of a
        // bit-rate target.
        w.video->global_quality = FF_QP2LAMBDA * 2;
    }
    if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.video, vcodec, nullptr) < 0) return false;
    w.video_stream = avformat_new_stream(w.out, nullptr);
    avcodec_parameters_from_context(w.video_stream->codecpar, w.video);
    w.video_stream->time_base = w.video->time_base;
    // Matroska writes it as the frames' duration, which browsers read.
    if (spec.container != "avi") w.video_stream->avg_frame_rate = {spec.rate, 1};

    if (!spec.audio_codec.empty()) {
        const AVCodec* acodec = avcodec_find_encoder_by_name(spec.audio_codec.c_str());
        if (!acodec) return false;
        w.audio = avcodec_alloc_context3(acodec);
        w.audio->sample_rate = 44100;
        // Interleaved 16-bit where the encoder takes it, else its own format
        // (planar floats for Vorbis).
        w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        if (acodec->sample_fmts && acodec->sample_fmts[0] == AV_SAMPLE_FMT_FLTP)
            w.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        w.audio->bit_rate = 192000;
        w.audio->time_base = {1, 44100};
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&w.audio->ch_layout, &stereo);
        if (w.out->oformat->flags & AVFMT_GLOBALHEADER)
            w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(w.audio, acodec, nullptr) < 0) return false;
        w.audio_stream = avformat_new_stream(w.out, nullptr);
        avcodec_parameters_from_context(w.audio_stream->codecpar, w.audio);
        w.audio_stream->time_base = w.audio->time_base;
    }
    if (avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(w.out, nullptr) < 0) return false;

    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = spec.width;
    picture->height = spec.height;
    av_frame_get_buffer(picture, 0);
    AVFrame* sound = av_frame_alloc();
    // A frame_size of 0 means the encoder takes any count, so 1024 is the largest piece; otherwise
    // each frame must hold exactly frame_size samples.
    const int chunk = w.audio && w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
    if (w.audio) {
        sound->format = w.audio->sample_fmt;
        sound->sample_rate = 44100;
        sound->nb_samples = chunk;
        av_channel_layout_copy(&sound->ch_layout, &w.audio->ch_layout);
        av_frame_get_buffer(sound, 0);
    }
    // 90 frames at 30 a second gives 90 × 44100 / 30 = 132300 samples.
    const int64_t total_samples = int64_t(spec.frames) * 44100 / spec.rate;
    int64_t samples = 0;
    bool ok = true;
    for (int n = 0; n < spec.frames && ok; ++n) {
        // The encoder may still hold the previous buffer; this gives a private one before it is
        // overwritten.
        av_frame_make_writable(picture);
        fill_picture(picture, n, spec.numbered);
        picture->pts = n;
        ok = w.send(w.video, w.video_stream, picture);
        // Sound up to the end of this frame.
        const int64_t due = std::min(total_samples, int64_t(n + 1) * 44100 / spec.rate);
        // With a fixed frame size whole chunks go out, so sound can run past due: frame 0 is due
        // 1470 samples, and 1152-sample chunks stop at 2304.
        while (ok && w.audio && samples < due) {
            av_frame_make_writable(sound);
            // Codecs that take any frame size end the sound exactly with
            // the picture.
            if (w.audio->frame_size == 0)
                sound->nb_samples = int(std::min<int64_t>(chunk, due - samples));
            for (int k = 0; k < sound->nb_samples; ++k) {
                const double t = double(samples + k) / 44100.0;
                // Rounded to 16 bits first so float and integer output carry the same values; S16
                // interleaves left and right.
                const auto v = int16_t(
                    std::lround(spec.tone_amplitude * std::sin(2 * M_PI * spec.tone_hz * t)));
                if (sound->format == AV_SAMPLE_FMT_FLTP) {
                    reinterpret_cast<float*>(sound->data[0])[k] = float(v) / 32768.0f;
                    reinterpret_cast<float*>(sound->data[1])[k] = float(v) / 32768.0f;
                } else {
                    auto* s = reinterpret_cast<int16_t*>(sound->data[0]);
                    s[2 * k] = s[2 * k + 1] = v;
                }
            }
            sound->pts = samples;
            samples += sound->nb_samples;
            ok = w.send(w.audio, w.audio_stream, sound);
        }
    }
    // A null frame flushes each encoder's held-back packets.
    ok = ok && w.send(w.video, w.video_stream, nullptr);
    if (w.audio) ok = ok && w.send(w.audio, w.audio_stream, nullptr);
    av_frame_free(&picture);
    av_frame_free(&sound);
    return av_write_trailer(w.out) >= 0 && ok;
}

}  // namespace tarv::movie_test
