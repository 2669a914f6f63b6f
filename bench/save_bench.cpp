// Encoded save files: writing (encode_save) and reading (decode_save) of
// 4 MiB of save-like data, each against memcpy of the same bytes in the
// same run. Target: each at least 200 MB/s (`ours_M/s`, in MB/s).
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "files/save_buffer.h"

namespace tarv::bench {
namespace {

constexpr size_t kSaveBytes = size_t(4) << 20;

// What scripts keep in saves: array records of small integers and flags
// (mostly zero bytes), Shift_JIS text with names and messages, and blocks of
// arbitrary bytes (packed flags, thumbnails).
std::vector<uint8_t> save_like_data() {
    std::mt19937 rng(77);
    const char* words[] = {"\x8E\xE5\x90\x6C\x8C\xF6",
                           "\x83\x5A\x81\x5B\x83\x75",
                           "flag",
                           "\x82\xA0\x82\xA2\x82\xA4",
                           "chapter",
                           "\x81\x41",
                           "\x81\x42",
                           " "};
    std::vector<uint8_t> v;
    v.reserve(kSaveBytes);
    while (v.size() < kSaveBytes) {
        switch (rng() % 5) {
            case 0:
            case 1:  // a record: tags and words
                for (int i = 0; i < 256; ++i) {
                    const uint32_t tag = rng() % 8 ? 1 : 3;
                    const uint32_t word = rng() % 4 ? rng() % 100 : rng();
                    for (uint32_t w : {tag, word})
                        for (int b = 0; b < 4; ++b) v.push_back(uint8_t(w >> (8 * b)));
                }
                break;
            case 2:
            case 3: {  // text
                std::string text;
                while (text.size() < 2000) text += words[rng() % (sizeof words / sizeof *words)];
                v.insert(v.end(), text.begin(), text.end());
                v.push_back(0);
                break;
            }
            default:  // arbitrary bytes
                for (int i = 0; i < 1500; ++i) v.push_back(uint8_t(rng()));
        }
    }
    v.resize(kSaveBytes);
    return v;
}

void BM_SaveEncodeVsMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> data = save_like_data();
    std::vector<uint8_t> copy(data.size());
    size_t encoded_size = 0;
    compare(
        state, double(data.size()),
        [&] {
            const std::vector<uint8_t> file = encode_save(data);
            encoded_size = file.size();
            benchmark::DoNotOptimize(file.data());
        },
        [&] {
            std::memcpy(copy.data(), data.data(), data.size());
            benchmark::DoNotOptimize(copy.data());
        });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["file_ratio"] = double(encoded_size) / double(data.size());
    state.counters["target_M/s"] = 200;
}
BENCHMARK(BM_SaveEncodeVsMemcpy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_SaveDecodeVsMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> data = save_like_data();
    const std::vector<uint8_t> file = encode_save(data);
    std::vector<uint8_t> copy(data.size());
    bool good = true;
    compare(
        state, double(data.size()),
        [&] {
            std::vector<uint8_t> out;
            good = good && decode_save(file, out) == DecodeStatus::ok;
            benchmark::DoNotOptimize(out.data());
        },
        [&] {
            std::memcpy(copy.data(), data.data(), data.size());
            benchmark::DoNotOptimize(copy.data());
        });
    if (!good) state.SkipWithError("the encoded data did not decode");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.counters["target_M/s"] = 200;
}
BENCHMARK(BM_SaveDecodeVsMemcpy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
