/*
 * Decodes a container's video stream with FFmpeg into pictures numbered by time multiplied by
 * frame rate, and scales the last decoded picture into packed BGRA pixels with libswscale. The
 * constructor opens the codec and records size, rate and the stream's start time. It sets codec_
 * only as its final step, and ok() and every other method test codec_ first. next() alternates
 * between taking frames from the codec and feeding it packets of the video stream, and switches to
 * draining at the end of input. seek_to() moves the demuxer, flushes the codec and resets the
 * counting that next() uses for pictures without timestamps. convert() reads frame_, so it belongs
 * after a next() that returned true.
 */
#include "movie/movie_video.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace tarv {
namespace {

// Pictures larger than this are refused rather than allocated.
constexpr int64_t kMaxPixels = 4096 * 4096;
// The time base that av_rescale_q converts stream ticks into, so that picture times come out in
// microseconds.
constexpr AVRational kMicroseconds{1, 1000000};

}  // namespace

VideoDecoder::VideoDecoder(MovieContainer& container) : container_(container) {
    stream_ = container.video_stream();
    if (stream_ < 0) return;
    AVStream* st = container.format()->streams[stream_];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) return;
    AVCodecContext* ctx = avcodec_alloc_context3(decoder);
    if (!ctx) return;
    // One thread: the worker already runs beside the game, and a second
    // decoding thread would only compete with it for the same cores.
    ctx->thread_count = 1;
    // Every failure path frees the context and leaves codec_ null, so ok() stays false; frame_ or
    // packet_ allocated before a later failure are released by the destructor.
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0 ||
        avcodec_open2(ctx, decoder, nullptr) < 0 || ctx->width <= 0 || ctx->height <= 0 ||
        int64_t(ctx->width) * ctx->height > kMaxPixels) {
        avcodec_free_context(&ctx);
        return;
    }
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) {
        avcodec_free_context(&ctx);
        return;
    }
    const AVRational rate = av_guess_frame_rate(container.format(), st, nullptr);
    // Only a guess with a positive numerator and denominator replaces the default of 25. The clamp
    // keeps time_of's division finite; for example, 30000/1001 gives 29.97.
    if (rate.num > 0 && rate.den > 0) rate_ = std::clamp(av_q2d(rate), 1.0, 1000.0);
    // Times are counted from the stream's first timestamp, so a stream starting at tick 1000
    // reports its first picture at time 0.
    start_pts_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    width_ = ctx->width;
    height_ = ctx->height;
    // Set last so that ok() turns true only after every step above has succeeded.
    codec_ = ctx;
}

VideoDecoder::~VideoDecoder() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
}

void VideoDecoder::follow_real_clock(bool) {}

bool VideoDecoder::ok() const {
    return codec_ != nullptr;
}

int64_t VideoDecoder::frame_us() const {
    return time_of(1);
}

int64_t VideoDecoder::time_of(int64_t number) const {
    // At 25 frames a second, frame 3 is 3 * 1e6 / 25 = 120000 µs; at 29.97, frame 1 is 33366.7,
    // rounded to 33367.
    return std::llround(double(number) * 1e6 / rate_);
}

bool VideoDecoder::next(VideoPicture& picture) {
    if (!codec_) return false;
    AVFormatContext* format = container_.format();
    for (;;) {
        // 0 means a picture is ready and EAGAIN means the codec wants another packet; any other
        // result, including the end after draining, stops decoding.
        const int got = avcodec_receive_frame(codec_, frame_);
        if (got == 0) {
            if (frame_->width <= 0 || frame_->height <= 0 ||
                int64_t(frame_->width) * frame_->height > kMaxPixels) {
                // Empty or oversized pictures are dropped and the next one is requested, so
                // convert() never sees them.
                continue;
            }
            const int64_t pts = frame_->best_effort_timestamp;
            if (frame_->pts == AV_NOPTS_VALUE || pts == AV_NOPTS_VALUE) {
                // Containers that keep only decoding times (AVI) give
                // pictures no time of their own: they count on from the
                // first packet read, a key frame, whose decoding time is
                // its showing time.
                picture.time_us = av_rescale_q(anchor_pts_ - start_pts_,
                                               format->streams[stream_]->time_base, kMicroseconds) +
                                  time_of(counted_);
            } else {
                picture.time_us = av_rescale_q(pts - start_pts_,
                                               format->streams[stream_]->time_base, kMicroseconds);
            }
            // The number is derived back from the time: 120000 µs at 25 frames a second gives
            // frame 3. With no timestamps, anchor 0 and counted_ 2, the time is 0 + 80000.
            picture.number = std::llround(double(picture.time_us) * rate_ / 1e6);
            ++counted_;
            return true;
        }
        // Once draining, more input cannot cure EAGAIN, so that case also ends decoding.
        if (got != AVERROR(EAGAIN) || draining_) return false;
        // The decoder wants input: the next packet of the video stream.
        for (;;) {
            // At the end of the file, or on a read error, a null packet starts the codec's drain
            // so that it hands out the pictures it still holds.
            if (av_read_frame(format, packet_) < 0) {
                draining_ = true;
                avcodec_send_packet(codec_, nullptr);
                break;
            }
            if (packet_->stream_index != stream_) {
                av_packet_unref(packet_);
                continue;
            }
            // The anchor is the decoding time of the first video packet read after opening or
            // after seek_to(), which sets anchor_pending_ again.
            if (anchor_pending_) {
                anchor_pts_ = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : start_pts_;
                anchor_pending_ = false;
            }
            const int sent = avcodec_send_packet(codec_, packet_);
            av_packet_unref(packet_);
            // A damaged packet is skipped; decoding goes on with the next.
            if (sent >= 0) break;
        }
    }
}

void VideoDecoder::convert(uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    // Reuses scaler_ while the source size, source format and target size stay the same, and
    // builds a new context otherwise.
    scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height,
                                   AVPixelFormat(frame_->format), width, height, AV_PIX_FMT_BGRA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_) {
        // Without a scaler the caller still gets defined pixels: all zero bytes.
        std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
        return;
    }
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels), nullptr, nullptr, nullptr};
    // A single packed plane whose rows are width * 4 bytes apart with no padding, matching the
    // caller's rows of `width` pixels.
    int strides[4] = {width * 4, 0, 0, 0};
    sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
}

void VideoDecoder::seek_to(int64_t number) {
    if (!codec_) return;
    AVFormatContext* format = container_.format();
    const AVRational base = format->streams[stream_]->time_base;
    // For example, frame 50 at 25 frames a second is 2000000 µs, which is 180000 ticks in a
    // 1/90000 time base, added to start_pts_.
    const int64_t target = start_pts_ + av_rescale_q(time_of(number), kMicroseconds, base);
    // Falls back from the target to the stream's start, then to byte 0 of the file; the backward
    // flag lands on the key frame at or before the position.
    if (av_seek_frame(format, stream_, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format, stream_, start_pts_, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    }
    // Flushing drops pictures from the old position, and the counters restart so that pictures
    // without timestamps count from the new anchor.
    avcodec_flush_buffers(codec_);
    draining_ = false;
    counted_ = 0;
    anchor_pending_ = true;
}

}  // namespace tarv
