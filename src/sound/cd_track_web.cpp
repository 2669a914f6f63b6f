// CD tracks in the browser build, which has no FFmpeg: the file's first
// bytes say what it holds, and libvorbisfile (Ogg Vorbis), libFLAC or the
// engine's WAVE reader decode it a piece at a time. The samples become 16
// bits by the desktop decoder's rules (floats rounded from x * 32768 and
// clipped, wider integers shifted right), so a 44100 Hz stereo 16-bit WAVE
// or FLAC track arrives bit for bit as it does there. Other rates are
// stepped through with linear interpolation, as the mixer converts sounds.
#include "sound/cd_track.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sound/mixer.h"
#include "sound/wave_file.h"

namespace tarv {
namespace {

int16_t from_float(float x) {
    return int16_t(std::clamp(std::lrint(x * 32768.0f), -32768L, 32767L));
}

// A file's decoded frames in its own rate, as 16-bit samples of its own
// channel count.
class TrackReader {
  public:
    virtual ~TrackReader() = default;
    // Appends decoded frames to `out`; false at the end of the data.
    virtual bool decode(std::vector<int16_t>& out) = 0;
    // Back to the first frame; false when that is impossible.
    virtual bool rewind() = 0;
    int channels = 0;
    long rate = 0;
};

class OggReader : public TrackReader {
  public:
    ~OggReader() override {
        if (open_) ov_clear(&file_);  // closes the FILE too
    }
    // Takes the file in every case.
    bool open(std::FILE* f) {
        if (ov_open_callbacks(f, &file_, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
            std::fclose(f);
            return false;
        }
        open_ = true;
        const vorbis_info* info = ov_info(&file_, -1);
        if (!info || info->channels <= 0 || info->rate <= 0) return false;
        channels = std::min(info->channels, 2);
        rate = info->rate;
        return true;
    }
    bool decode(std::vector<int16_t>& out) override {
        for (int tries = 0; tries < 64; ++tries) {
            float** pcm = nullptr;
            int link = 0;
            const long n = ov_read_float(&file_, &pcm, 4096, &link);
            if (n == 0) return false;
            if (n < 0) continue;  // a hole in the data: skipped, as a damaged packet is
            const int in_channels = ov_info(&file_, link)->channels;
            for (long i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    out.push_back(from_float(pcm[std::min(c, in_channels - 1)][i]));
                }
            }
            return true;
        }
        return false;
    }
    bool rewind() override { return ov_pcm_seek(&file_, 0) == 0; }

  private:
    OggVorbis_File file_{};
    bool open_ = false;
};

class FlacReader : public TrackReader {
  public:
    ~FlacReader() override {
        if (decoder_) FLAC__stream_decoder_delete(decoder_);  // closes the FILE too
    }
    // Takes the file in every case.
    bool open(std::FILE* f) {
        decoder_ = FLAC__stream_decoder_new();
        if (!decoder_) {
            std::fclose(f);
            return false;
        }
        if (FLAC__stream_decoder_init_FILE(decoder_, f, on_write, on_metadata, on_error, this) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            return false;
        }
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_)) return false;
        return channels > 0 && rate > 0 && bits_ >= 4 && bits_ <= 32;
    }
    bool decode(std::vector<int16_t>& out) override {
        if (!carry_.empty()) {
            out.insert(out.end(), carry_.begin(), carry_.end());
            carry_.clear();
            return true;
        }
        out_ = &out;
        const size_t before = out.size();
        while (out.size() == before) {
            if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM ||
                !FLAC__stream_decoder_process_single(decoder_)) {
                break;
            }
        }
        out_ = nullptr;
        return out.size() > before;
    }
    bool rewind() override {
        // A seek decodes the frame it lands in: its samples are the first
        // the next decode gives.
        carry_.clear();
        out_ = &carry_;
        const bool sought = FLAC__stream_decoder_seek_absolute(decoder_, 0);
        out_ = nullptr;
        if (sought) return true;
        carry_.clear();
        return FLAC__stream_decoder_reset(decoder_) &&
               FLAC__stream_decoder_process_until_end_of_metadata(decoder_);
    }

  private:
    static FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder*,
                                                   const FLAC__Frame* frame,
                                                   const FLAC__int32* const buffer[], void* me) {
        auto* r = static_cast<FlacReader*>(me);
        if (!r->out_) return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        const int bits = int(frame->header.bits_per_sample ? frame->header.bits_per_sample
                                                           : unsigned(r->bits_));
        const int in_channels = int(frame->header.channels);
        for (unsigned i = 0; i < frame->header.blocksize; ++i) {
            for (int c = 0; c < r->channels; ++c) {
                const FLAC__int32 s = buffer[std::min(c, in_channels - 1)][i];
                r->out_->push_back(int16_t(bits >= 16 ? s >> (bits - 16) : s << (16 - bits)));
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void on_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* me) {
        auto* r = static_cast<FlacReader*>(me);
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        r->channels = std::min(int(m->data.stream_info.channels), 2);
        r->rate = long(m->data.stream_info.sample_rate);
        r->bits_ = int(m->data.stream_info.bits_per_sample);
    }
    static void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

    FLAC__StreamDecoder* decoder_ = nullptr;
    std::vector<int16_t>* out_ = nullptr;  // where decoded frames go
    std::vector<int16_t> carry_;           // frames a rewind decoded
    int bits_ = 0;
};

// Integer PCM of 8 to 32 bits and 32-bit floats, found by the engine's own
// search for the format record and the data.
class WaveReader : public TrackReader {
  public:
    ~WaveReader() override {
        if (file_) std::fclose(file_);
    }
    // Takes the file in every case.
    bool open(std::FILE* f) {
        file_ = f;
        // The header lies within the first bytes; the data runs to the
        // chunk's size or the file's end, whichever comes first.
        std::vector<uint8_t> head(65536);
        head.resize(std::fread(head.data(), 1, head.size(), f));
        const WaveFile wave = parse_wave(head);
        const WaveFormat& fmt = wave.format;
        if (!wave.playable() || fmt.channels == 0 || fmt.rate == 0) return false;
        const bool is_float = fmt.tag == 3 && fmt.bits == 32;
        const bool is_int = (fmt.tag == 1 || fmt.tag == 0xFFFE) && fmt.bits >= 8 &&
                            fmt.bits <= 32 && fmt.bits % 8 == 0;
        if (!is_float && !is_int) return false;
        float_ = is_float;
        bytes_ = fmt.bits / 8;
        frame_bytes_ = size_t(bytes_) * fmt.channels;
        if (std::fseek(f, 0, SEEK_END) != 0) return false;
        const long size = std::ftell(f);
        if (size < 0 || size_t(size) < wave.data_offset) return false;
        start_ = wave.data_offset;
        end_ = start_ + std::min<size_t>(wave.data_size, size_t(size) - start_) /
                            frame_bytes_ * frame_bytes_;
        channels = std::min<int>(fmt.channels, 2);
        rate = long(fmt.rate);
        return rewind();
    }
    bool decode(std::vector<int16_t>& out) override {
        const size_t frames = std::min<size_t>(4096, (end_ - at_) / frame_bytes_);
        if (frames == 0) return false;
        buffer_.resize(frames * frame_bytes_);
        if (std::fread(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) return false;
        at_ += buffer_.size();
        for (size_t i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                out.push_back(sample(&buffer_[i * frame_bytes_ + size_t(c) * size_t(bytes_)]));
            }
        }
        return true;
    }
    bool rewind() override {
        at_ = start_;
        return std::fseek(file_, long(start_), SEEK_SET) == 0;
    }

  private:
    int16_t sample(const uint8_t* p) const {
        if (float_) {
            float x;
            std::memcpy(&x, p, 4);
            return from_float(x);
        }
        if (bytes_ == 1) return int16_t((int(p[0]) - 128) * 256);
        // The two most significant bytes, little-endian.
        return int16_t(uint16_t(p[bytes_ - 2] | p[bytes_ - 1] << 8));
    }

    std::FILE* file_ = nullptr;
    bool float_ = false;
    int bytes_ = 2;
    size_t frame_bytes_ = 4;
    size_t start_ = 0, end_ = 0, at_ = 0;
    std::vector<uint8_t> buffer_;
};

// The reader's frames as the output's: stereo, 44100 Hz.
class WebCdTrack : public PcmSource {
  public:
    WebCdTrack(std::unique_ptr<TrackReader> reader, bool repeat)
        : reader_(std::move(reader)),
          repeat_(repeat),
          step_((uint64_t(reader_->rate) << 32) / Mixer::kRate) {}

    size_t read(int16_t* stereo, size_t frames) override {
        size_t done = 0;
        while (done < frames) {
            if (!ensure(2) && !ensure(1)) {
                // The end: a repeating track starts over, unless it gave
                // nothing at all (it would spin here for ever).
                if (!repeat_ || since_start_ == 0 || !restart()) break;
                continue;
            }
            const size_t c = size_t(reader_->channels);
            const size_t i = size_t(position_ >> 32) - consumed_;
            const int16_t* a = &pending_[i * c];
            // The last frame of the data has no successor: it stands alone.
            const int16_t* b = (i + 1) * c < pending_.size() ? a + c : a;
            const int64_t frac = int64_t(position_ & 0xFFFFFFFFu);
            for (size_t ch = 0; ch < 2; ++ch) {
                const int64_t x = a[std::min(ch, c - 1)], y = b[std::min(ch, c - 1)];
                stereo[done * 2 + ch] = int16_t(x + (((y - x) * frac) >> 32));
            }
            position_ += step_;
            ++done;
            ++since_start_;
            // Frames the position has passed are dropped now and then.
            const size_t passed = size_t(position_ >> 32) - consumed_;
            if (passed > 8192) {
                pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(passed * c));
                consumed_ += passed;
            }
        }
        return done;
    }

  private:
    // True when `count` frames from the position on are decoded.
    bool ensure(size_t count) {
        const size_t c = size_t(reader_->channels);
        const size_t need = size_t(position_ >> 32) - consumed_ + count;
        while (pending_.size() / c < need) {
            if (ended_ || !reader_->decode(pending_)) {
                ended_ = true;
                return false;
            }
        }
        return true;
    }
    bool restart() {
        if (!reader_->rewind()) return false;
        pending_.clear();
        consumed_ = 0;
        position_ = 0;
        since_start_ = 0;
        ended_ = false;
        return true;
    }

    std::unique_ptr<TrackReader> reader_;
    bool repeat_;
    uint64_t step_;                 // source frames per output frame, 32.32
    uint64_t position_ = 0;         // in source frames since the start, 32.32
    size_t consumed_ = 0;           // source frames dropped from pending_
    std::vector<int16_t> pending_;  // decoded source frames from consumed_ on
    bool ended_ = false;
    uint64_t since_start_ = 0;
};

}  // namespace

std::unique_ptr<PcmSource> open_cd_track(const std::filesystem::path& path, bool repeat) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    char magic[4] = {};
    const size_t got = std::fread(magic, 1, 4, f);
    std::rewind(f);
    std::unique_ptr<TrackReader> reader;
    bool ok = false;
    if (got == 4 && std::memcmp(magic, "OggS", 4) == 0) {
        auto r = std::make_unique<OggReader>();
        ok = r->open(f);
        reader = std::move(r);
    } else if (got == 4 && std::memcmp(magic, "fLaC", 4) == 0) {
        auto r = std::make_unique<FlacReader>();
        ok = r->open(f);
        reader = std::move(r);
    } else if (got == 4 && std::memcmp(magic, "RIFF", 4) == 0) {
        auto r = std::make_unique<WaveReader>();
        ok = r->open(f);
        reader = std::move(r);
    } else {
        std::fclose(f);
    }
    if (!ok) return nullptr;
    return std::make_unique<WebCdTrack>(std::move(reader), repeat);
}

}  // namespace tarv
