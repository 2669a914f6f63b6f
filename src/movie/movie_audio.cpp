#include "movie/movie_audio.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace tarv {
namespace {

constexpr int kRate = 44100;

// The decoder, the converter and the packet and frame they pass, freed
// together.
struct AudioPass {
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~AudioPass() {
        swr_free(&converter);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
};

// Appends the converted samples of `in` (null: what the converter still
// holds) to `out`, up to the size limit.
void append(SwrContext* converter, const AVFrame* in, std::vector<int16_t>& out) {
    constexpr size_t kLimit = size_t(kMaxMovieAudioSeconds) * kRate * 2;
    const int room = swr_get_out_samples(converter, in ? in->nb_samples : 0);
    if (room <= 0 || out.size() >= kLimit) return;
    const size_t at = out.size();
    out.resize(at + size_t(room) * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data() + at);
    const int made = swr_convert(converter, &dst, room,
                                 in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                                 in ? in->nb_samples : 0);
    out.resize(at + size_t(std::max(made, 0)) * 2);
    if (out.size() > kLimit) out.resize(kLimit);
}

// Sets the converter up for the layout of the first decoded frame.
bool start_converter(AudioPass& pass) {
    AVChannelLayout in_layout{};
    if (av_channel_layout_copy(&in_layout, &pass.frame->ch_layout) < 0) return false;
    if (in_layout.order == AV_CHANNEL_ORDER_UNSPEC || in_layout.nb_channels <= 0) {
        const int channels = std::max(in_layout.nb_channels, 1);
        av_channel_layout_uninit(&in_layout);
        av_channel_layout_default(&in_layout, channels);
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int made = swr_alloc_set_opts2(&pass.converter, &stereo, AV_SAMPLE_FMT_S16, kRate,
                                         &in_layout, AVSampleFormat(pass.frame->format),
                                         pass.frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    return made >= 0 && pass.frame->sample_rate > 0 && swr_init(pass.converter) >= 0;
}

}  // namespace

std::vector<int16_t> decode_movie_audio(MovieContainer& container) {
    std::vector<int16_t> out;
    const int index = container.audio_stream();
    if (index < 0) return out;
    AVFormatContext* format = container.format();
    AVStream* st = format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) return out;
    AudioPass pass;
    pass.codec = avcodec_alloc_context3(decoder);
    pass.frame = av_frame_alloc();
    pass.packet = av_packet_alloc();
    if (!pass.codec || !pass.frame || !pass.packet) return out;
    pass.codec->thread_count = 1;
    if (avcodec_parameters_to_context(pass.codec, st->codecpar) < 0 ||
        avcodec_open2(pass.codec, decoder, nullptr) < 0) {
        return out;
    }
    bool converter_failed = false;
    auto drain = [&] {
        while (avcodec_receive_frame(pass.codec, pass.frame) == 0) {
            if (!pass.converter && !converter_failed) {
                converter_failed = !start_converter(pass);
                // Sound that starts after the picture is preceded by silence.
                const int64_t pts = pass.frame->best_effort_timestamp;
                const int64_t start =
                    format->start_time != AV_NOPTS_VALUE
                        ? av_rescale_q(format->start_time, AV_TIME_BASE_Q, st->time_base)
                        : 0;
                if (!converter_failed && pts != AV_NOPTS_VALUE && pts > start) {
                    const int64_t lead = av_rescale_q(pts - start, st->time_base, {1, kRate});
                    out.assign(size_t(std::min<int64_t>(lead, kRate * 10)) * 2, 0);
                }
            }
            if (pass.converter && !converter_failed) append(pass.converter, pass.frame, out);
            av_frame_unref(pass.frame);
        }
    };
    while (av_read_frame(format, pass.packet) >= 0) {
        if (pass.packet->stream_index == index) avcodec_send_packet(pass.codec, pass.packet);
        av_packet_unref(pass.packet);
        drain();
        if (out.size() >= size_t(kMaxMovieAudioSeconds) * kRate * 2) break;
    }
    avcodec_send_packet(pass.codec, nullptr);
    drain();
    if (pass.converter && !converter_failed) append(pass.converter, nullptr, out);
    return out;
}

}  // namespace tarv
