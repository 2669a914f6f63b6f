// Picture decoding on a 1280x720 game-like picture (gradients, flat panels
// and grain): FD and FE in megapixels per second (target: >= 60 each), and
// a 24-bit BMP drawn into a frame against memcpy of the file's bytes
// (target: ratio >= 1/3, loading within three times the copy).
#include <algorithm>
#include <cstring>

#include "bench_util.h"
#include "encoders/image_encoders.h"
#include "gfx/image_codec.h"

namespace tarv::bench {
namespace {

// The fixed seed and the same panel tiles as the other content give an identical picture for each
// format. The encoded sizes are therefore comparable.
std::vector<uint32_t> game_picture(bool alpha) {
    std::mt19937 rng(99);
    std::vector<uint32_t> v(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            bool panel = (x / 160 + y / 120) % 3 == 0;
            int grain = panel ? 0 : int(rng() % 5) - 2;
            uint32_t r = panel ? 0x30 : uint32_t(std::clamp(x / 5 + grain, 0, 255));
            uint32_t g = panel ? 0x40 : uint32_t(std::clamp(y / 3 + grain, 0, 255));
            uint32_t b = panel ? 0xF0 : uint32_t(std::clamp((x + y) / 8 + grain, 0, 255));
            // Alpha ramps with x%300. Values 0..20 give 0, x=120 gives 100, and 275..299 give 255.
            // Without alpha every pixel is opaque.
            uint32_t a = alpha ? uint32_t(std::clamp((x % 300) - 20, 0, 255)) : 255;
            v[size_t(y) * kW + size_t(x)] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return v;
}

// Decoder and encoder are template arguments, so FD and FE share one body. The file is encoded
// once, outside the timed loop.
template <bool (*Decode)(Bytes, DecodedImage&, int64_t),
          std::vector<uint8_t> (*Encode)(int, int, const std::vector<uint32_t>&, bool)>
void decode_bench(benchmark::State& state) {
    // range(0) comes from Arg(0) or Arg(1); 1 selects the picture with alpha.
    const bool alpha = state.range(0) != 0;
    const std::vector<uint8_t> file = Encode(kW, kH, game_picture(alpha), alpha);
    DecodedImage out;
    bool ok = true;
    // ok && short-circuits, so after the first failure no further decode runs. The error is
    // reported once the loop ends.
    for (auto _ : state) ok = ok && Decode(file, out, kMaxImagePixels);
    if (!ok) state.SkipWithError("decoding failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
    state.counters["file_bytes"] = double(file.size());
    state.counters["target_Mpx/s"] = 60;
}
void BM_DecodeFd(benchmark::State& state) {
    decode_bench<decode_fd, encode_fd>(state);
}
void BM_DecodeFe(benchmark::State& state) {
    decode_bench<decode_fe, encode_fe>(state);
}
// Each decoder is measured twice, once without alpha and once with it.
BENCHMARK(BM_DecodeFd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_DecodeFe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Bmp24VsMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> file = encode_bmp(kW, kH, game_picture(false));
    auto frame = create_frame(kW, kH, 32, 0);
    std::vector<uint8_t> copy(file.size());
    bool ok = true;
    // The baseline copies the file's bytes, so ratio = copy time / draw time. A ratio of 1/3 means
    // drawing takes three times as long as copying.
    compare(
        state, kPixels, [&] { ok = ok && draw_bmp(*frame, 0, 0, file, 0, 0, nullptr); },
        [&] {
            std::memcpy(copy.data(), file.data(), file.size());
            benchmark::DoNotOptimize(copy.data());
        });
    if (!ok) state.SkipWithError("BMP load failed");
    state.counters["file_bytes"] = double(file.size());
    state.counters["target_ratio"] = 1.0 / 3.0;
}
BENCHMARK(BM_Bmp24VsMemcpy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
