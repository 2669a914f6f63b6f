#include "movie/movie_audio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace tarv {
namespace {

// Frames converted at a time: what a decoded frame makes beyond this waits
// in the converter, so a frame of a very low rate never makes a large block.
constexpr int kPieceFrames = 1024;
// A range starting this near the beginning is decoded from it; further in,
// the container is sought to kSeekLead before it, which lets the codec's
// state settle before the first frame kept.
constexpr int64_t kDecodeThrough = 5 * SoundDecoder::kRate;
constexpr int64_t kSeekLead = SoundDecoder::kRate / 2;
// The most silence put before sound that starts after the picture.
constexpr int64_t kMaxLead = 10 * SoundDecoder::kRate;

// a - b, held inside the 64-bit range (timestamps come from the file).
int64_t clamped_difference(int64_t a, int64_t b) {
    int64_t d = 0;
    if (!__builtin_sub_overflow(a, b, &d)) return d;
    return a > b ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

SoundDecoder::SoundDecoder(MovieContainer& container) : container_(container) {
    stream_ = container.audio_stream();
    if (stream_ < 0) return;
    const AVStream* st = container.format()->streams[stream_];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) return;
    AVCodecContext* ctx = avcodec_alloc_context3(decoder);
    if (!ctx) return;
    ctx->thread_count = 1;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    pending_ = static_cast<int16_t*>(av_malloc(size_t(kPieceFrames) * 4));
    if (!frame_ || !packet_ || !pending_ || avcodec_parameters_to_context(ctx, st->codecpar) < 0 ||
        avcodec_open2(ctx, decoder, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return;
    }
    codec_ = ctx;
}

SoundDecoder::~SoundDecoder() {
    av_free(pending_);
    swr_free(&converter_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

// The sound stream's time of the movie's start, in the stream's time base.
int64_t SoundDecoder::start_pts() const {
    const AVFormatContext* format = container_.format();
    if (format->start_time == AV_NOPTS_VALUE) return 0;
    return av_rescale_q(format->start_time, AV_TIME_BASE_Q, format->streams[stream_]->time_base);
}

bool SoundDecoder::ok() const {
    return codec_ != nullptr;
}

void SoundDecoder::start_at(int64_t frame) {
    first_ = std::max<int64_t>(frame, 0);
    if (!codec_ || first_ <= kDecodeThrough) return;
    AVFormatContext* format = container_.format();
    const int64_t target =
        av_rescale_q(first_ - kSeekLead, AVRational{1, kRate}, format->streams[stream_]->time_base);
    const int64_t start = start_pts();
    int64_t at = 0;
    if (__builtin_add_overflow(target, start, &at)) return;
    sought_ = av_seek_frame(format, stream_, at, AVSEEK_FLAG_BACKWARD) >= 0;
}

bool SoundDecoder::next_frame() {
    AVFormatContext* format = container_.format();
    for (;;) {
        if (avcodec_receive_frame(codec_, frame_) == 0) return true;
        // Nothing ready (or a damaged packet): the next packet of the stream.
        if (packets_ended_) return false;
        if (av_read_frame(format, packet_) < 0) {
            avcodec_send_packet(codec_, nullptr);
            packets_ended_ = true;
            continue;
        }
        if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
    }
}

// Sets the converter up for the layout of the first decoded frame.
bool SoundDecoder::start_converter() {
    AVChannelLayout in_layout{};
    if (av_channel_layout_copy(&in_layout, &frame_->ch_layout) < 0) return false;
    if (in_layout.order == AV_CHANNEL_ORDER_UNSPEC || in_layout.nb_channels <= 0) {
        const int channels = std::max(in_layout.nb_channels, 1);
        av_channel_layout_uninit(&in_layout);
        av_channel_layout_default(&in_layout, channels);
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int made =
        swr_alloc_set_opts2(&converter_, &stereo, AV_SAMPLE_FMT_S16, kRate, &in_layout,
                            AVSampleFormat(frame_->format), frame_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    in_channels_ = frame_->ch_layout.nb_channels;
    in_format_ = frame_->format;
    in_rate_ = frame_->sample_rate;
    return made >= 0 && frame_->sample_rate > 0 && swr_init(converter_) >= 0;
}

// The first frame decoded places the sound: after opening, silence fills
// the time from the movie's start to its timestamp; after a seek, its
// timestamp says which frame it is.
void SoundDecoder::place() {
    placed_ = true;
    const int64_t pts = frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        if (sought_) position_ = first_;
        return;
    }
    const int64_t since = clamped_difference(pts, start_pts());
    const AVRational base = container_.format()->streams[stream_]->time_base;
    // A time too far for 64 bits comes back negative: taken as the start.
    const int64_t at = since > 0 ? std::max<int64_t>(av_rescale_q(since, base, {1, kRate}), 0) : 0;
    const int64_t expected = sought_ ? first_ : 0;
    if (at > expected) {
        silence_ = std::min(at - expected, kMaxLead);
        position_ = expected;
    } else if (sought_) {
        position_ = at;
    }
}

// Fills the pending block from the converter: first what it holds, then
// the next decoded frame. False at the end of the sound.
bool SoundDecoder::refill_pending() {
    pending_at_ = pending_count_ = 0;
    // Enough entries for any layout the converter takes; with no samples
    // to read, only the pointers are looked at.
    std::array<const uint8_t*, 64> no_input{};
    auto* out = reinterpret_cast<uint8_t*>(pending_);
    for (;;) {
        if (converter_) {
            const int made = swr_convert(converter_, &out, kPieceFrames,
                                         flushing_ ? nullptr : no_input.data(), 0);
            if (made > 0) {
                pending_count_ = size_t(made);
                return true;
            }
            if (flushing_) return false;
        }
        if (!next_frame()) {
            if (!converter_) return false;
            flushing_ = true;
            continue;
        }
        if (!converter_) {
            if (!start_converter()) return false;
            place();
        }
        // A frame whose layout changed from the first one's is skipped.
        if (frame_->ch_layout.nb_channels != in_channels_ || frame_->format != in_format_ ||
            frame_->sample_rate != in_rate_) {
            continue;
        }
        const int made =
            swr_convert(converter_, &out, kPieceFrames,
                        const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
        av_frame_unref(frame_);
        if (made > 0) {
            pending_count_ = size_t(made);
            return true;
        }
    }
}

size_t SoundDecoder::make(int16_t* stereo, size_t frames) {
    size_t done = 0;
    while (done < frames && !ended_) {
        int16_t* out = stereo + done * 2;
        if (silence_ > 0) {
            const size_t n = size_t(std::min<int64_t>(silence_, int64_t(frames - done)));
            std::memset(out, 0, n * 4);
            silence_ -= int64_t(n);
            done += n;
            continue;
        }
        if (pending_at_ == pending_count_ && !refill_pending()) {
            ended_ = true;
            break;
        }
        const size_t n = std::min(pending_count_ - pending_at_, frames - done);
        std::memcpy(out, pending_ + pending_at_ * 2, n * 4);
        pending_at_ += n;
        done += n;
    }
    position_ += int64_t(done);
    return done;
}

size_t SoundDecoder::read(int16_t* stereo, size_t frames) {
    if (!codec_ || frames == 0) return 0;
    // The first decoded frame places the sound before anything is counted.
    if (!placed_ && !ended_ && pending_at_ == pending_count_ && !refill_pending()) ended_ = true;
    // Frames before the first one asked for are made and dropped.
    while (position_ < first_) {
        const size_t n =
            make(stereo, size_t(std::min<int64_t>(first_ - position_, int64_t(frames))));
        if (n == 0) return 0;
    }
    return make(stereo, frames);
}

}  // namespace tarv
