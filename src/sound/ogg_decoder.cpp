#include "sound/ogg_decoder.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/error_log.h"
#include "sound/ogg_convert.h"
#include "sound/ogg_loop_tags.h"
#include "sound/ogg_resume_marks.h"

namespace tarv {

namespace {

constexpr size_t kFeedBytes = 4096;  // the sync state is fed in pieces of at most this
constexpr int kFrameBytes = 4;

// How a packet search ended.
enum class Packet { taken, data_end };

}  // namespace

struct OggDecoder::State {
    std::vector<uint8_t> data;
    ErrorLog* log;
    size_t read_pos = 0;  // next compressed byte to hand to the sync state

    ogg_sync_state sync{};
    ogg_stream_state stream{};
    ogg_page page{};
    ogg_packet packet{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    bool sync_ready = false, stream_ready = false, headers_ready = false, synthesis_ready = false;

    bool opened = false;  // headers read and the decoder primed
    int64_t samples_done = 0;
    uint32_t duration_ms = 0;
    LoopPoints loop;

    // Loop jumps resume from a page near the loop start instead of
    // decoding again from the start of the data.
    bool literal_jumps = false;
    ResumeMarks marks;
    int64_t audio_packets = 0;  // audio packets handed to synthesis since the last open
    int64_t quick_jumps = 0;

    State(std::vector<uint8_t> bytes, ErrorLog* error_log)
        : data(std::move(bytes)), log(error_log) {}
    ~State() { release(); }

    void write_log(std::string_view category, std::string_view text) {
        if (log) write_error_log(*log, category, text);
    }

    // Hands the next piece of the data to the sync state; the number of
    // bytes handed over, or -1 when the sync state has no buffer to give.
    long feed() {
        const size_t n = read_pos < data.size() ? std::min(kFeedBytes, data.size() - read_pos) : 0;
        char* buffer = ogg_sync_buffer(&sync, long(n));
        if (!buffer) return -1;
        if (n) std::memcpy(buffer, data.data() + read_pos, n);
        read_pos += n;
        ogg_sync_wrote(&sync, long(n));
        return long(n);
    }

    void release() {
        if (stream_ready) ogg_stream_clear(&stream);
        if (synthesis_ready) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        if (headers_ready) {
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
        }
        if (sync_ready) ogg_sync_clear(&sync);
        stream_ready = synthesis_ready = headers_ready = sync_ready = false;
        opened = false;
    }

    int fail(int code, std::string_view text) {
        write_log("Sndskip", text);
        return code;
    }

    // Reads the three headers from the start of the data.
    int open_headers() {
        release();
        read_pos = 0;
        ogg_sync_init(&sync);
        sync_ready = true;
        if (feed() < 0) return fail(-7, "error7");
        if (ogg_sync_pageout(&sync, &page) != 1) return fail(-2, "error1");
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        stream_ready = true;
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
        headers_ready = true;
        if (ogg_stream_pagein(&stream, &page) < 0) return fail(-3, "error2");
        if (ogg_stream_packetout(&stream, &packet) != 1) return fail(-4, "error3");
        if (vorbis_synthesis_headerin(&info, &comment, &packet) < 0) return fail(-5, "error4");
        int headers = 0;
        while (headers < 2) {
            while (headers < 2) {
                const int result = ogg_sync_pageout(&sync, &page);
                if (result == 0) break;
                if (result < 0) continue;  // bytes skipped to find the next page
                ogg_stream_pagein(&stream, &page);
                while (headers < 2) {
                    const int got = ogg_stream_packetout(&stream, &packet);
                    if (got == 0) break;
                    if (got < 0 || vorbis_synthesis_headerin(&info, &comment, &packet) < 0)
                        return fail(-8, "error5");
                    ++headers;
                }
            }
            const long fed = feed();
            if (fed < 0) return fail(-7, "error7");
            if (fed == 0 && headers < 2) return fail(-6, "error6");
        }
        samples_done = 0;
        audio_packets = 0;
        duration_ms = last_page_duration();
        loop = read_loop_points(comment);
        return 0;
    }

    // The granule position of the last page, read from the last "OggS"
    // found searching backwards, as milliseconds at 44100 frames a second.
    uint32_t last_page_duration() const {
        const size_t size = data.size();
        if (size < 6) return 0;
        for (size_t pos = size - 5; pos >= 1; --pos) {
            if (std::memcmp(data.data() + pos, "OggS", 4) != 0) continue;
            uint64_t granule = 0;
            // Bytes past the end of a cut-off last page count as zero.
            for (size_t i = 0; i < 8 && pos + 6 + i < size; ++i)
                granule |= uint64_t(data[pos + 6 + i]) << (8 * i);
            const int64_t ms = int64_t(granule * 1000u) / 44100;
            return uint32_t(ms);
        }
        return 0;
    }

    // Offset in the data of the page just taken out of the sync state.
    size_t page_offset() const {
        const size_t buffered = size_t(sync.fill - sync.returned);
        return read_pos - buffered - size_t(page.header_len) - size_t(page.body_len);
    }

    void submit_page() {
        marks.note_page(page_offset(), audio_packets + (ogg_page_continued(&page) ? 1 : 0));
        ogg_stream_pagein(&stream, &page);
    }

    // Takes the next packet out of the stream, taking pages out of the
    // sync state and feeding it as needed. While priming, a page error
    // ends the search; while filling it is logged and later pages of the
    // fill are not submitted. `page_error` carries that over a fill.
    Packet next_packet(bool priming, bool& page_error) {
        for (;;) {
            const int got = ogg_stream_packetout(&stream, &packet);
            if (got == 1) return Packet::taken;
            if (got < 0) continue;  // a hole in the data: the next packet follows
            int result;
            while ((result = ogg_sync_pageout(&sync, &page)) == 0) {
                if (feed() <= 0) return Packet::data_end;
            }
            if (result < 0) {
                if (priming) {
                    write_log("sndtop", "error7");
                    return Packet::data_end;
                }
                write_log("Sndcopy", "error8");
                page_error = true;
            } else if (!page_error) {
                submit_page();
            }
        }
    }

    // Hands the packet just taken to synthesis and notes where it ends.
    void decode_packet() {
        const bool accepted = vorbis_synthesis(&block, &packet) == 0;
        if (accepted) vorbis_synthesis_blockin(&dsp, &block);
        const int64_t frames = samples_done + std::max(0, vorbis_synthesis_pcmout(&dsp, nullptr));
        marks.note_packet(audio_packets, frames, accepted ? int64_t(dsp.granulepos) : -1, accepted,
                          packet.packet, packet.bytes);
        ++audio_packets;
    }

    void prime() {
        vorbis_synthesis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        synthesis_ready = true;
        bool page_error = false;
        if (next_packet(true, page_error) == Packet::taken) decode_packet();
    }

    // Opens the stream from the start and primes the decoder.
    int restart() {
        const int result = open_headers();
        if (result != 0) return result;
        prime();
        opened = true;
        return 0;
    }

    // Starts over at the start of the data keeping the headers and the
    // synthesis set-up: the same frames as opening again, without reading
    // the codebooks again. Opens again when the headers do not come back.
    void rewind() {
        if (literal_jumps || !opened) {
            restart();
            return;
        }
        ogg_sync_reset(&sync);
        ogg_stream_reset(&stream);
        read_pos = 0;
        vorbis_synthesis_restart(&dsp);
        // The header packets are numbered below the audio packets so that
        // the pages holding them never serve as resume points.
        audio_packets = -3;
        bool page_error = false;
        for (int headers = 0; headers < 3; ++headers) {
            if (next_packet(false, page_error) != Packet::taken || page_error) {
                restart();
                return;
            }
        }
        audio_packets = 0;
        samples_done = 0;
        if (next_packet(true, page_error) == Packet::taken) decode_packet();
    }

    // Positions the decoder so that the next frames it gives are those a
    // decode from the start gives at `mark`'s packet end. False when the
    // data there is not what was noted.
    bool resume_at(const ResumeMark& mark) {
        ogg_stream_clear(&stream);
        stream_ready = false;
        ogg_sync_reset(&sync);
        read_pos = mark.offset;
        vorbis_synthesis_restart(&dsp);
        int result;
        while ((result = ogg_sync_pageout(&sync, &page)) != 1) {
            if (result < 0 || feed() <= 0) return false;
        }
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        stream_ready = true;
        ogg_stream_pagein(&stream, &page);
        audio_packets = mark.packet;
        bool page_error = false;
        if (next_packet(false, page_error) != Packet::taken || page_error) return false;
        if (uint32_t(packet.bytes) != mark.bytes ||
            packet_hash(packet.packet, packet.bytes) != mark.hash)
            return false;
        if (vorbis_synthesis(&block, &packet) != 0) return false;
        vorbis_synthesis_blockin(&dsp, &block);
        // A restarted synthesis state gives no frames for its first packet;
        // from the next one on it gives what a decode from the start gives,
        // once it knows the granule position that decode had here.
        dsp.granulepos = mark.granule_after;
        samples_done = mark.frames_after;
        ++audio_packets;
        return vorbis_synthesis_pcmout(&dsp, nullptr) == 0;
    }

    void jump_to_loop_start() {
        if (!literal_jumps) {
            if (const ResumeMark* mark = marks.before(loop.start)) {
                if (resume_at(*mark)) {
                    ++quick_jumps;
                    return;
                }
            }
        }
        rewind();
    }

    bool fill(uint8_t* block_out, size_t bytes, bool looping, double gain) {
        bytes -= bytes % kFrameBytes;
        size_t written = 0;
        bool jumped = false;
        bool page_error = false;
        // Bytes written when the data last ended in this fill: when it ends
        // again with nothing written since, the stream has no audio to give
        // (or none that is played) and the fill ends in silence.
        constexpr size_t kNoRestart = SIZE_MAX;
        size_t written_at_restart = kNoRestart;
        while (written < bytes) {
            if (!opened) {
                std::memset(block_out + written, 0, bytes - written);
                return true;
            }
            if (loop.jumps() && samples_done >= loop.end) {
                jumped = true;
                jump_to_loop_start();
                continue;
            }
            float** pcm = nullptr;
            const int available = vorbis_synthesis_pcmout(&dsp, &pcm);
            // Past a loop end that does not jump nothing more is played:
            // the rest of the data counts as already read.
            const bool past_end = loop.end >= 0 && !loop.jumps() && samples_done >= loop.end;
            if (available <= 0 || past_end) {
                if (!past_end && next_packet(false, page_error) == Packet::taken) {
                    decode_packet();
                    continue;
                }
                if (!looping || written_at_restart == written) {
                    std::memset(block_out + written, 0, bytes - written);
                    return !looping;
                }
                written_at_restart = written;
                // The pages of the new pass are submitted again even after
                // an error in the previous one, so a damaged page costs its
                // own frames and those after it, not the whole fill.
                page_error = false;
                rewind();
                continue;
            }
            const int64_t count =
                std::min<int64_t>(available, int64_t((bytes - written) / kFrameBytes));
            int64_t copy = count;
            int64_t first = 0;
            if (loop.end >= 0) {
                if (samples_done + count > loop.end) copy = loop.end - samples_done;
                if (jumped && samples_done < loop.start) {
                    first = loop.start - samples_done;
                    copy -= first;
                }
            }
            if (copy > 0) {
                convert_frames(pcm, info.channels, int(first), int(copy), gain,
                               block_out + written);
                written += size_t(copy) * kFrameBytes;
            }
            vorbis_synthesis_read(&dsp, int(count));
            samples_done += count;
        }
        return false;
    }
};

OggDecoder::OggDecoder(std::vector<uint8_t> data, ErrorLog* log)
    : state_(std::make_unique<State>(std::move(data), log)) {}

OggDecoder::~OggDecoder() = default;

int OggDecoder::open() {
    state_->marks.clear();
    return state_->restart();
}

bool OggDecoder::fill(uint8_t* block, size_t bytes, bool loop, double gain) {
    return state_->fill(block, bytes, loop, gain);
}

uint32_t OggDecoder::duration_ms() const {
    return state_->duration_ms;
}

int64_t OggDecoder::samples_done() const {
    return state_->samples_done;
}

int64_t OggDecoder::quick_jumps() const {
    return state_->quick_jumps;
}

void OggDecoder::use_literal_loop_jumps(bool on) {
    state_->literal_jumps = on;
}

}  // namespace tarv
