#include "film_convert.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace fs = std::filesystem;

namespace tarvkit {
namespace {

// Pictures larger than this are refused rather than allocated.
constexpr int64_t kMaxPixels = 4096 * 4096;
// The picture's bit rate at 640x480, scaled by the area for other sizes.
constexpr double kBitsPerSecondAt640x480 = 1.75e6;

std::string av_error(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string codec_name(AVCodecID id) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return !d ? "an unknown codec" : d->long_name ? d->long_name : d->name;
}

bool one_of(AVCodecID id, std::initializer_list<AVCodecID> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A film opened for reading. Only local files are opened: a film that
// names other files or addresses (playlists, references) gets no further.
struct Input {
    AVFormatContext* format = nullptr;
    int video = -1, audio = -1;

    ~Input() { avformat_close_input(&format); }

    bool open(const fs::path& path, std::string& why) {
        // Damaged films are expected; their reasons come back in `why`
        // rather than as FFmpeg's own lines on the terminal.
        av_log_set_level(AV_LOG_QUIET);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int r = avformat_open_input(&format, path.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (r < 0) {
            why = "not a film FFmpeg reads (" + av_error(r) + ")";
            return false;
        }
        if ((r = avformat_find_stream_info(format, nullptr)) < 0) {
            why = "its streams cannot be read (" + av_error(r) + ")";
            return false;
        }
        video = std::max(av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0), -1);
        audio = std::max(av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0), -1);
        if (video < 0 && audio < 0) why = "it holds neither pictures nor sound";
        return video >= 0 || audio >= 0;
    }
    const AVCodecParameters* params(int stream) const {
        return stream >= 0 ? format->streams[stream]->codecpar : nullptr;
    }
};

// Opens a decoder for one of the input's streams.
AVCodecContext* open_decoder(const AVStream* st, std::string& why) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        why = "FFmpeg here cannot decode " + codec_name(st->codecpar->codec_id);
        return nullptr;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx || avcodec_parameters_to_context(ctx, st->codecpar) < 0 ||
        avcodec_open2(ctx, codec, nullptr) < 0) {
        why = "its " + codec_name(st->codecpar->codec_id) + " decoder refused it";
        avcodec_free_context(&ctx);
    }
    return ctx;
}

// One conversion: the input's pictures and sound decoded, the pictures
// scaled to 4:2:0 and numbered by their time at the film's frame rate, the
// sound resampled to the encoder's sample format in whole encoder frames.
class Converter {
  public:
    Converter(Input& in, FilmResult& result) : in_(in), result_(result) {}

    ~Converter() {
        avcodec_free_context(&video_in_);
        avcodec_free_context(&audio_in_);
        avcodec_free_context(&video_out_);
        avcodec_free_context(&audio_out_);
        sws_freeContext(scaler_);
        swr_free(&resampler_);
        av_channel_layout_uninit(&in_layout_);
        if (fifo_) av_audio_fifo_free(fifo_);
        if (converted_) av_freep(&converted_[0]);
        av_freep(&converted_);
        av_frame_free(&decoded_);
        av_frame_free(&picture_);
        av_frame_free(&sound_);
        av_packet_free(&packet_);
        if (out_) {
            if (out_->pb) avio_closep(&out_->pb);
            avformat_free_context(out_);
        }
    }

    bool run(const fs::path& path) {
        decoded_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!decoded_ || !packet_) return fail("out of memory");
        int r = avformat_alloc_output_context2(&out_, nullptr, "webm", path.c_str());
        if (r < 0) return fail("FFmpeg here cannot write WebM (" + av_error(r) + ")");
        if (in_.video >= 0 && !open_video()) return false;
        if (in_.audio >= 0 && !open_audio()) return false;
        if ((r = avio_open(&out_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0 ||
            (r = avformat_write_header(out_, nullptr)) < 0) {
            return fail("cannot write " + path.string() + " (" + av_error(r) + ")");
        }
        // A read error ends the film where it is damaged, as a player would.
        while (av_read_frame(in_.format, packet_) >= 0) {
            const int stream = packet_->stream_index;
            if (stream == in_.video && anchor_ == AV_NOPTS_VALUE) {
                anchor_ = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : video_start_;
            }
            const bool ok = stream == in_.video   ? decode(video_in_, packet_)
                            : stream == in_.audio ? decode(audio_in_, packet_)
                                                  : true;
            av_packet_unref(packet_);
            if (!ok) return false;
        }
        if (video_in_ && !decode(video_in_, nullptr)) return false;
        if (audio_in_ && (!decode(audio_in_, nullptr) || !flush_sound())) return false;
        if (video_out_ && result_.frames == 0) return fail("none of its pictures could be decoded");
        if (!video_out_ && samples_ == 0) return fail("none of its sound could be decoded");
        if (video_out_ && !encode(video_out_, video_stream_, nullptr)) return false;
        if (audio_out_ && !encode(audio_out_, audio_stream_, nullptr)) return false;
        if ((r = av_write_trailer(out_)) < 0) {
            return fail("cannot finish the WebM file (" + av_error(r) + ")");
        }
        if (video_out_) result_.seconds = double(last_number_ + 1) / av_q2d(rate_);
        if (audio_out_) {
            result_.seconds = std::max(result_.seconds, double(samples_) / audio_out_->sample_rate);
        }
        if (in_.format->duration > 0) result_.stated = double(in_.format->duration) / AV_TIME_BASE;
        return true;
    }

  private:
    bool fail(const std::string& why) {
        if (result_.why.empty()) result_.why = why;
        return false;
    }

    bool open_video() {
        const AVStream* st = in_.format->streams[in_.video];
        if (!(video_in_ = open_decoder(st, result_.why))) return false;
        const int w = video_in_->width, h = video_in_->height;
        if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxPixels) {
            return fail("its picture size " + std::to_string(w) + "x" + std::to_string(h) +
                        " is not one to convert");
        }
        // The rate the engine counts the film's frames at.
        rate_ = av_guess_frame_rate(in_.format, const_cast<AVStream*>(st), nullptr);
        if (rate_.num <= 0 || rate_.den <= 0 || av_q2d(rate_) < 1 || av_q2d(rate_) > 1000) {
            rate_ = {25, 1};
        }
        video_start_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;

        const AVCodec* codec = avcodec_find_encoder_by_name("libvpx");
        if (!codec) return fail("FFmpeg here has no VP8 encoder (libvpx)");
        video_out_ = avcodec_alloc_context3(codec);
        if (!video_out_) return fail("out of memory");
        video_out_->width = w;
        video_out_->height = h;
        video_out_->sample_aspect_ratio = video_in_->sample_aspect_ratio;
        video_out_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_out_->time_base = av_inv_q(rate_);
        video_out_->framerate = rate_;
        video_out_->bit_rate = std::clamp<int64_t>(
            std::llround(kBitsPerSecondAt640x480 * double(w) * h / (640.0 * 480.0)), 300000,
            8000000);
        // A key frame every second keeps the browser's seeks short.
        video_out_->gop_size = std::max(1, int(std::lround(av_q2d(rate_))));
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) {
            video_out_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "3", 0);
        // Constrained quality: still scenes take less than the bit rate.
        av_dict_set(&options, "crf", "10", 0);
        const int r = avcodec_open2(video_out_, codec, &options);
        av_dict_free(&options);
        if (r < 0) return fail("the VP8 encoder refused the film (" + av_error(r) + ")");

        picture_ = av_frame_alloc();
        if (!picture_) return fail("out of memory");
        picture_->format = AV_PIX_FMT_YUV420P;
        picture_->width = w;
        picture_->height = h;
        if (av_frame_get_buffer(picture_, 0) < 0) return fail("out of memory");
        video_stream_ = avformat_new_stream(out_, nullptr);
        if (!video_stream_) return fail("out of memory");
        avcodec_parameters_from_context(video_stream_->codecpar, video_out_);
        video_stream_->time_base = video_out_->time_base;
        // WebM records it as the frames' duration, which the page reads.
        video_stream_->avg_frame_rate = rate_;
        return true;
    }

    bool open_audio() {
        const AVStream* st = in_.format->streams[in_.audio];
        if (!(audio_in_ = open_decoder(st, result_.why))) return false;
        const int rate = audio_in_->sample_rate;
        const int channels = audio_in_->ch_layout.nb_channels;
        if (rate <= 0 || channels <= 0) return fail("its sound has no sample rate or channels");

        // libvorbis, else FFmpeg's own (experimental) Vorbis encoder.
        const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis");
        const bool own = !codec;
        if (own) codec = avcodec_find_encoder(AV_CODEC_ID_VORBIS);
        if (!codec) return fail("FFmpeg here has no Vorbis encoder");
        audio_out_ = avcodec_alloc_context3(codec);
        if (!audio_out_) return fail("out of memory");
        if (own) audio_out_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        audio_out_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        audio_out_->sample_rate = rate;
        audio_out_->time_base = {1, rate};
        // The film's channels, up to the eight Vorbis names; more become two.
        if (channels <= 8 && audio_in_->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
            av_channel_layout_copy(&audio_out_->ch_layout, &audio_in_->ch_layout);
        } else {
            av_channel_layout_default(&audio_out_->ch_layout, channels <= 8 ? channels : 2);
        }
        // Quality 4: about 128 kbit/s for stereo.
        audio_out_->flags |= AV_CODEC_FLAG_QSCALE;
        audio_out_->global_quality = 4 * FF_QP2LAMBDA;
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) {
            audio_out_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        const int r = avcodec_open2(audio_out_, codec, nullptr);
        if (r < 0) return fail("the Vorbis encoder refused the sound (" + av_error(r) + ")");
        chunk_ = audio_out_->frame_size > 0 ? audio_out_->frame_size : 1024;
        fifo_ =
            av_audio_fifo_alloc(audio_out_->sample_fmt, audio_out_->ch_layout.nb_channels, chunk_);
        sound_ = av_frame_alloc();
        if (!fifo_ || !sound_) return fail("out of memory");
        audio_stream_ = avformat_new_stream(out_, nullptr);
        if (!audio_stream_) return fail("out of memory");
        avcodec_parameters_from_context(audio_stream_->codecpar, audio_out_);
        audio_stream_->time_base = audio_out_->time_base;
        return true;
    }

    // Sends one packet (null: the end) to a decoder and takes what comes
    // out. A packet the decoder rejects is damage and is skipped.
    bool decode(AVCodecContext* decoder, const AVPacket* packet) {
        // An empty packet (an AVI's dropped frame) would read as the end.
        if (packet && packet->size <= 0) return true;
        if (avcodec_send_packet(decoder, packet) < 0) return true;
        while (avcodec_receive_frame(decoder, decoded_) == 0) {
            const bool ok = decoder == video_in_ ? take_picture() : take_sound();
            av_frame_unref(decoded_);
            if (!ok) return false;
        }
        return true;
    }

    // Numbers a picture by its time as the engine does: its own time, else
    // (containers that keep only decoding times, as AVI) counting on from
    // the first packet, a key frame whose decoding time is its showing time.
    bool take_picture() {
        const AVFrame* f = decoded_;
        const AVRational tb = in_.format->streams[in_.video]->time_base;
        const int64_t ts = f->best_effort_timestamp;
        int64_t number = 0;
        if (f->pts == AV_NOPTS_VALUE || ts == AV_NOPTS_VALUE) {
            number = av_rescale_q(anchor_ - video_start_, tb, video_out_->time_base) + counted_;
        } else {
            number = av_rescale_q(ts - video_start_, tb, video_out_->time_base);
        }
        ++counted_;
        // Two pictures in one frame's time: the first stays, as the engine
        // counts frames at this rate.
        if (number <= last_number_) return true;
        scaler_ = sws_getCachedContext(scaler_, f->width, f->height, AVPixelFormat(f->format),
                                       picture_->width, picture_->height, AV_PIX_FMT_YUV420P,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!scaler_ || f->width <= 0 || f->height <= 0) return true;  // a damaged picture
        if (av_frame_make_writable(picture_) < 0) return fail("out of memory");
        sws_scale(scaler_, f->data, f->linesize, 0, f->height, picture_->data, picture_->linesize);
        picture_->pts = number;
        last_number_ = number;
        ++result_.frames;
        return encode(video_out_, video_stream_, picture_);
    }

    // Resamples into the queue of whole encoder frames; the resampler
    // follows the decoded frames' format, which may differ from what the
    // stream's header said.
    bool take_sound() {
        const AVFrame* f = decoded_;
        if (f->nb_samples <= 0 || f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0) return true;
        if (!resampler_ || f->format != in_format_ || f->sample_rate != in_rate_ ||
            av_channel_layout_compare(&f->ch_layout, &in_layout_) != 0) {
            if (resampler_ && !drain_resampler()) return false;
            swr_free(&resampler_);
            in_format_ = f->format;
            in_rate_ = f->sample_rate;
            av_channel_layout_uninit(&in_layout_);
            av_channel_layout_copy(&in_layout_, &f->ch_layout);
            // Channels in no named order are taken in the usual one.
            AVChannelLayout layout{};
            if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
                av_channel_layout_default(&layout, f->ch_layout.nb_channels);
            } else {
                av_channel_layout_copy(&layout, &f->ch_layout);
            }
            const int r = swr_alloc_set_opts2(
                &resampler_, &audio_out_->ch_layout, audio_out_->sample_fmt,
                audio_out_->sample_rate, &layout, AVSampleFormat(in_format_), in_rate_, 0, nullptr);
            av_channel_layout_uninit(&layout);
            if (r < 0 || swr_init(resampler_) < 0) {
                swr_free(&resampler_);
                return fail("its sound cannot be resampled");
            }
        }
        return resample(const_cast<const uint8_t**>(f->extended_data), f->nb_samples) &&
               send_sound(false);
    }

    bool resample(const uint8_t** in, int count) {
        const int room = swr_get_out_samples(resampler_, count);
        if (room < 0) return fail("its sound cannot be resampled");
        if (room > converted_room_) {
            if (converted_) av_freep(&converted_[0]);
            av_freep(&converted_);
            if (av_samples_alloc_array_and_samples(&converted_, nullptr,
                                                   audio_out_->ch_layout.nb_channels, room,
                                                   audio_out_->sample_fmt, 0) < 0) {
                converted_room_ = 0;
                return fail("out of memory");
            }
            converted_room_ = room;
        }
        const int got = swr_convert(resampler_, converted_, room, in, count);
        if (got < 0) return fail("its sound cannot be resampled");
        if (got > 0 &&
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_), got) < got) {
            return fail("out of memory");
        }
        return true;
    }

    bool drain_resampler() { return resample(nullptr, 0); }

    // Encodes the queued sound in whole frames, and at the end the rest:
    // a shorter last frame where the encoder takes one, else padded with
    // silence.
    bool send_sound(bool end) {
        const bool short_last = audio_out_->codec->capabilities &
                                (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
        for (;;) {
            const int queued = av_audio_fifo_size(fifo_);
            if (queued == 0 || (queued < chunk_ && !end)) return true;
            const int take = std::min(queued, chunk_);
            av_frame_unref(sound_);
            sound_->format = audio_out_->sample_fmt;
            sound_->sample_rate = audio_out_->sample_rate;
            sound_->nb_samples = short_last ? take : chunk_;
            av_channel_layout_copy(&sound_->ch_layout, &audio_out_->ch_layout);
            if (av_frame_get_buffer(sound_, 0) < 0) return fail("out of memory");
            av_samples_set_silence(sound_->extended_data, 0, sound_->nb_samples,
                                   sound_->ch_layout.nb_channels, audio_out_->sample_fmt);
            av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->extended_data), take);
            sound_->pts = samples_;
            samples_ += take;
            if (!encode(audio_out_, audio_stream_, sound_)) return false;
        }
    }

    bool flush_sound() { return (!resampler_ || drain_resampler()) && send_sound(true); }

    // Sends a frame (null: the end) to an encoder and writes its packets.
    bool encode(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame) {
        int r = avcodec_send_frame(encoder, frame);
        if (r < 0) return fail("encoding failed (" + av_error(r) + ")");
        while ((r = avcodec_receive_packet(encoder, packet_)) == 0) {
            // The last picture's duration ends the film where the engine
            // ends it: one frame after the picture's start.
            if (encoder == video_out_ && packet_->duration <= 0) packet_->duration = 1;
            av_packet_rescale_ts(packet_, encoder->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            if ((r = av_interleaved_write_frame(out_, packet_)) < 0) {
                return fail("writing the WebM file failed (" + av_error(r) + ")");
            }
        }
        return r == AVERROR(EAGAIN) || r == AVERROR_EOF ||
               fail("encoding failed (" + av_error(r) + ")");
    }

    Input& in_;
    FilmResult& result_;
    AVFormatContext* out_ = nullptr;
    AVCodecContext *video_in_ = nullptr, *audio_in_ = nullptr;
    AVCodecContext *video_out_ = nullptr, *audio_out_ = nullptr;
    AVStream *video_stream_ = nullptr, *audio_stream_ = nullptr;
    AVFrame *decoded_ = nullptr, *picture_ = nullptr, *sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    AVRational rate_{25, 1};
    int64_t video_start_ = 0;
    int64_t anchor_ = AV_NOPTS_VALUE;  // the first video packet's decoding time
    int64_t counted_ = 0;              // pictures decoded
    int64_t last_number_ = -1;
    SwrContext* resampler_ = nullptr;
    int in_format_ = -1, in_rate_ = 0;
    AVChannelLayout in_layout_{};  // the decoded frames' own, as they give it
    uint8_t** converted_ = nullptr;
    int converted_room_ = 0;
    AVAudioFifo* fifo_ = nullptr;
    int chunk_ = 1024;
    int64_t samples_ = 0;
};

}  // namespace

FilmProbe probe_film(const fs::path& film) {
    FilmProbe probe;
    Input in;
    if (!in.open(film, probe.why)) return probe;
    const AVCodecParameters* v = in.params(in.video);
    const AVCodecParameters* a = in.params(in.audio);
    probe.format = codec_name(v ? v->codec_id : a->codec_id);
    const std::string container = in.format->iformat->name;
    // Only WebM with VP8 or VP9 is copied as it is: the page hands those
    // pictures straight to the browser's video decoder, one decode each in
    // order. Everything else (MP4, AV1 too) is converted, so that every film
    // of a published game plays the same way.
    const bool plays =
        container.find("webm") != std::string::npos &&
        (!v || one_of(v->codec_id, {AV_CODEC_ID_VP8, AV_CODEC_ID_VP9})) &&
        (!a || one_of(a->codec_id, {AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS}));
    probe.verdict = plays ? FilmProbe::kPlays : FilmProbe::kConvert;
    return probe;
}

bool convert_film(const fs::path& film, const fs::path& out, FilmResult& result) {
    Input in;
    if (!in.open(film, result.why)) return false;
    Converter converter(in, result);
    return converter.run(out);
}

}  // namespace tarvkit
