/*
 * Decodes one track file with FFmpeg into interleaved signed 16-bit stereo at the mixer's rate.
 * open picks the file's best audio stream, opens its decoder and builds a resampler to that
 * output. read copies converted frames out of pending_ and calls decode_more to refill it;
 * decode_more pulls packets through the decoder and the resampler. At the end of the data, a
 * repeating source calls rewind, which seeks back to the start and clears the end flags. The
 * destructor frees every FFmpeg object, so each early null return in open releases whatever had
 * been made so far.
 */
#include "sound/cd_track.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "sound/mixer.h"

namespace tarv {
namespace {

class CdTrackSource : public PcmSource {
  public:
    static std::unique_ptr<CdTrackSource> open(const std::filesystem::path& path, bool repeat);
    ~CdTrackSource() override;
    CdTrackSource(const CdTrackSource&) = delete;
    CdTrackSource& operator=(const CdTrackSource&) = delete;

    size_t read(int16_t* stereo, size_t frames) override;

  private:
    CdTrackSource() = default;
    bool decode_more();
    bool rewind();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    // Index of the chosen audio stream; decode_more drops the packets of every other stream.
    int stream_ = -1;
    bool repeat_ = false;
    bool input_done_ = false;       // every packet sent, the decoder flushed
    bool decoder_done_ = false;     // the decoder gave its last frame
    std::vector<int16_t> pending_;  // converted frames not yet read
    size_t pending_at_ = 0;         // samples of pending_ already read
    // Frames handed out since open or the last rewind; zero at the end tells read that a repeat
    // would produce nothing.
    uint64_t frames_since_start_ = 0;
};

std::unique_ptr<CdTrackSource> CdTrackSource::open(const std::filesystem::path& path, bool repeat) {
    // Built with new because the constructor is private and make_unique cannot reach it.
    std::unique_ptr<CdTrackSource> t(new CdTrackSource);
    t->repeat_ = repeat;
    if (avformat_open_input(&t->format_, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    if (avformat_find_stream_info(t->format_, nullptr) < 0) return nullptr;
    const AVCodec* codec = nullptr;
    t->stream_ = av_find_best_stream(t->format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (t->stream_ < 0 || !codec) return nullptr;
    t->codec_ = avcodec_alloc_context3(codec);
    if (!t->codec_) return nullptr;
    if (avcodec_parameters_to_context(t->codec_, t->format_->streams[t->stream_]->codecpar) < 0)
        return nullptr;
    if (avcodec_open2(t->codec_, codec, nullptr) < 0) return nullptr;
    if (t->codec_->sample_rate <= 0 || t->codec_->ch_layout.nb_channels <= 0) return nullptr;

    AVChannelLayout in_layout;
    // An unspecified order has no usable layout, so the default layout for that channel count is
    // used instead.
    if (t->codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&in_layout, t->codec_->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&in_layout, &t->codec_->ch_layout) < 0) {
        return nullptr;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    const int made =
        swr_alloc_set_opts2(&t->resampler_, &stereo, AV_SAMPLE_FMT_S16, int(Mixer::kRate),
                            &in_layout, t->codec_->sample_fmt, t->codec_->sample_rate, 0, nullptr);
    // The local copy is only needed while swr_alloc_set_opts2 reads it, so it is released before
    // the result is checked.
    av_channel_layout_uninit(&in_layout);
    if (made < 0 || !t->resampler_) return nullptr;
    // A mono track plays at full level on both sides, as the mixer plays
    // mono sounds (the resampler's own rule lowers it by 3 dB).
    if (t->codec_->ch_layout.nb_channels == 1) {
        // With one input column (stride 1), each of the two output rows takes the mono sample at
        // gain 1.0.
        const double both[2] = {1.0, 1.0};
        if (swr_set_matrix(t->resampler_, both, 1) < 0) return nullptr;
    }
    if (swr_init(t->resampler_) < 0) return nullptr;
    t->packet_ = av_packet_alloc();
    t->frame_ = av_frame_alloc();
    if (!t->packet_ || !t->frame_) return nullptr;
    return t;
}

CdTrackSource::~CdTrackSource() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&resampler_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
}

// Decodes until some converted frames are pending; false at the end.
bool CdTrackSource::decode_more() {
    pending_.clear();
    pending_at_ = 0;
    while (!decoder_done_) {
        const int got = avcodec_receive_frame(codec_, frame_);
        if (got == 0) {
            // This is an upper bound on the output for this input, counting samples the resampler
            // still buffers; pending_ gets two samples per frame.
            const int room = swr_get_out_samples(resampler_, frame_->nb_samples);
            if (room <= 0) continue;
            pending_.resize(size_t(room) * 2);
            auto* out = reinterpret_cast<uint8_t*>(pending_.data());
            const int n =
                swr_convert(resampler_, &out, room,
                            const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
            av_frame_unref(frame_);
            // The buffer is cut to the frames actually made: room 1200 and n 1102 leave 2204
            // samples.
            pending_.resize(size_t(std::max(n, 0)) * 2);
            if (!pending_.empty()) return true;
            continue;
        }
        if (got == AVERROR_EOF) {
            decoder_done_ = true;
            break;
        }
        if (got != AVERROR(EAGAIN)) {
            decoder_done_ = true;  // a broken stream ends here
            break;
        }
        // EAGAIN after the flush packet means no further frame can come.
        if (input_done_) {
            decoder_done_ = true;
            break;
        }
        if (av_read_frame(format_, packet_) < 0) {
            input_done_ = true;
            avcodec_send_packet(codec_, nullptr);  // flush the decoder
            continue;
        }
        if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
    }
    // What the resampler still holds.
    const int room = swr_get_out_samples(resampler_, 0);
    if (room > 0) {
        pending_.resize(size_t(room) * 2);
        auto* out = reinterpret_cast<uint8_t*>(pending_.data());
        const int n = swr_convert(resampler_, &out, room, nullptr, 0);
        pending_.resize(size_t(std::max(n, 0)) * 2);
    }
    return !pending_.empty();
}

bool CdTrackSource::rewind() {
    // The first call seeks the stream to timestamp 0 or the key frame before it; if that fails,
    // the second seeks across all streams to any timestamp up to 0.
    if (av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format_, -1, INT64_MIN, 0, 0, 0) < 0) {
        return false;
    }
    // Drops frames the decoder still held from before the seek.
    avcodec_flush_buffers(codec_);
    input_done_ = false;
    decoder_done_ = false;
    frames_since_start_ = 0;
    return true;
}

size_t CdTrackSource::read(int16_t* stereo, size_t frames) {
    size_t done = 0;
    while (done < frames) {
        if (pending_at_ < pending_.size()) {
            // pending_ is interleaved, so two samples make a frame and four bytes are copied per
            // frame: with frames 512, done 100 and 1000 samples left, n is 412.
            const size_t n = std::min(frames - done, (pending_.size() - pending_at_) / 2);
            std::memcpy(stereo + done * 2, pending_.data() + pending_at_, n * 4);
            pending_at_ += n * 2;
            done += n;
            frames_since_start_ += n;
            continue;
        }
        if (decode_more()) continue;
        // The end: a repeating track starts over, unless it gave nothing at
        // all (it would spin here for ever).
        if (!repeat_ || frames_since_start_ == 0 || !rewind()) return done;
    }
    return done;
}

}  // namespace

std::unique_ptr<PcmSource> open_cd_track(const std::filesystem::path& path, bool repeat) {
    return CdTrackSource::open(path, repeat);
}

}  // namespace tarv
