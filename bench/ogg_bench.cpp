// Ogg Vorbis streaming: 30 s of q5 stereo music (noisy and tonal) decoded through
// OggDecoder::fill in 32 KiB blocks against a plain libogg/libvorbis
// synthesis loop over the same file in the same run (target: at most
// 1/500 of real time, `ours_rt` and `base_rt`), and the loop jump back to a
// point 3 minutes into a stream (target: at most 20 ms a jump).
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"
#include "sound/ogg_decoder.h"
#include "sound/ogg_test_encoder.h"

namespace tarv::bench {
namespace {

constexpr size_t kBlock = 32768;
constexpr long kRate = 44100;

std::vector<uint8_t> music_file(int64_t frames, float quality,
                                std::vector<std::pair<std::string, std::string>> comments = {},
                                float noise_peak = 0.02f) {
    OggEncodeOptions options;
    options.quality = quality;
    options.comments = std::move(comments);
    return encode_ogg(test::music_signal(frames, 2, kRate, 5, noise_peak), options);
}

// Every frame of the file through a bare libogg/libvorbis loop, converted
// to 16 bits with a plain clamp: what any player of the file has to do.
int64_t decode_with_libvorbis(const std::vector<uint8_t>& file, std::vector<int16_t>& out) {
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_page page;
    ogg_packet packet;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, long(file.size()));
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    bool stream_ready = false, synthesis_ready = false;
    int headers = 0;
    int64_t frames = 0;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!stream_ready) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            stream_ready = true;
        }
        ogg_stream_pagein(&stream, &page);
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            if (headers < 3) {
                vorbis_synthesis_headerin(&info, &comment, &packet);
                if (++headers == 3) {
                    vorbis_synthesis_init(&dsp, &info);
                    vorbis_block_init(&dsp, &block);
                    synthesis_ready = true;
                }
                continue;
            }
            if (vorbis_synthesis(&block, &packet) == 0) vorbis_synthesis_blockin(&dsp, &block);
            float** pcm;
            int n;
            while ((n = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
                if (out.size() < size_t(n) * 2) out.resize(size_t(n) * 2);
                for (int i = 0; i < n; ++i) {
                    for (int c = 0; c < 2; ++c) {
                        const int v = int(pcm[c][i] * 32767.f);
                        out[size_t(i) * 2 + size_t(c)] = int16_t(std::clamp(v, -32768, 32767));
                    }
                }
                benchmark::DoNotOptimize(out.data());
                vorbis_synthesis_read(&dsp, n);
                frames += n;
            }
        }
    }
    if (synthesis_ready) {
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    if (stream_ready) ogg_stream_clear(&stream);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_sync_clear(&sync);
    return frames;
}

// Argument 0: tones over white noise, which makes the codec decode every
// band (harder than recorded music); 1: the tones alone, as music is.
void BM_OggStreamVsLibvorbis(benchmark::State& state) {
    const int64_t frames = 30 * kRate;
    const std::vector<uint8_t> file =
        music_file(frames, 0.5f, {}, state.range(0) == 0 ? 0.02f : 0.0f);
    std::vector<uint8_t> block(kBlock);
    std::vector<int16_t> pcm;
    int64_t ours_frames = 0, base_frames = 0;
    compare(
        state, double(frames),
        [&] {
            OggDecoder decoder(file, nullptr);
            decoder.open();
            while (!decoder.fill(block.data(), kBlock, false))
                benchmark::DoNotOptimize(block.data());
            ours_frames = decoder.samples_done();
        },
        [&] { base_frames = decode_with_libvorbis(file, pcm); });
    // Seconds of processor time per second of sound.
    const double seconds = double(frames) / double(kRate);
    state.counters["ours_rt"] = double(kRate) / (state.counters["ours_M/s"] * 1e6);
    state.counters["base_rt"] = double(kRate) / (state.counters["base_M/s"] * 1e6);
    state.counters["target_rt"] = 1.0 / 500;
    state.counters["seconds"] = seconds;
    if (ours_frames != frames || base_frames != frames) state.SkipWithError("frame count differs");
}
BENCHMARK(BM_OggStreamVsLibvorbis)
    ->ArgName("tonal")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// A stream looping back to 3 minutes in every block: each iteration is one
// block fill holding one jump. The jump that decodes again from the start
// is timed once for comparison (`literal_ms`).
void BM_OggLoopJumpAt3Minutes(benchmark::State& state) {
    const int64_t start = 180 * kRate;
    const int64_t length = kBlock / 4;
    const std::vector<uint8_t> file =
        music_file(start + 2 * kRate, 0.3f,
                   {{"LOOPSTART", std::to_string(start)}, {"LOOPLENGTH", std::to_string(length)}});
    std::vector<uint8_t> block(kBlock);

    OggDecoder literal(file, nullptr);
    literal.use_literal_loop_jumps(true);
    literal.open();
    while (literal.samples_done() < start) literal.fill(block.data(), kBlock, true);
    // The jump falls in one of the next two fills.
    double literal_seconds = 0;
    for (int i = 0; i < 2; ++i) {
        const double t0 = cpu_seconds();
        literal.fill(block.data(), kBlock, true);
        literal_seconds = std::max(literal_seconds, cpu_seconds() - t0);
    }

    // The first pass plays up to the loop end, as it would in a game.
    OggDecoder decoder(file, nullptr);
    decoder.open();
    while (decoder.samples_done() < start) decoder.fill(block.data(), kBlock, true);
    decoder.fill(block.data(), kBlock, true);
    decoder.fill(block.data(), kBlock, true);
    const int64_t jumps_before = decoder.quick_jumps();
    double seconds = 0;
    for (auto _ : state) {
        const double t = cpu_seconds();
        decoder.fill(block.data(), kBlock, true);
        seconds += cpu_seconds() - t;
        benchmark::DoNotOptimize(block.data());
    }
    const double jumps = double(decoder.quick_jumps() - jumps_before);
    state.counters["ms_per_jump"] = jumps > 0 ? seconds * 1e3 / jumps : 0;
    state.counters["literal_ms"] = literal_seconds * 1e3;
    state.counters["target_ms"] = 20;
    if (jumps < double(state.iterations())) state.SkipWithError("a jump decoded from the start");
}
BENCHMARK(BM_OggLoopJumpAt3Minutes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
