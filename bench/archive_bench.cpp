// Archive data: unpacking against zlib inflate of the same content (the
// ratio is measured in the same run), packing, and a whole lookup through
// read_data_file.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/archive_codec.h"
#include "encoders/archive_writer.h"
#include "files/data_file.h"
#include "files/files_state.h"
#include "common/error_log.h"

using namespace tarv;

namespace {

// Game-like content: a 24-bit picture with gradients, flat panels and
// grain, an 8-bit picture with runs, and script text.
std::vector<uint8_t> make_content() {
    // The fixed seed makes the content, and so the packed and deflated sizes, identical on every
    // run. The content is 640x480x3 = 921600 bytes of 24-bit pixels, 307200 bytes of 8-bit pixels,
    // and at least 600000 bytes of text.
    std::mt19937 rng(1234);
    std::vector<uint8_t> v;
    const int w = 640, h = 480;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Tiles are 160x120. One tile in three along each diagonal is a flat panel. For
            // example, x=0..159 with y=0..119 gives (0+0)%3 == 0. Grain, from -2 to 2, is added
            // only outside panels.
            bool panel = (x / 160 + y / 120) % 3 == 0;
            int grain = panel ? 0 : int(rng() % 5) - 2;
            // The clamp only matters at the low end. At x=0 with grain -2 the value is -2 and
            // becomes 0. The largest value, 639/3+2 = 215, stays below 255.
            v.push_back(uint8_t(panel ? 0x30 : std::clamp(x / 3 + grain, 0, 255)));
            v.push_back(uint8_t(panel ? 0x40 : std::clamp(y / 2 + grain, 0, 255)));
            v.push_back(uint8_t(panel ? 0xFF : std::clamp((x + y) / 5 + grain, 0, 255)));
        }
    }
    for (int y = 0; y < h; ++y) {
        uint8_t colour = 0;
        int run = 0;
        for (int x = 0; x < w; ++x) {
            // run starts at 0, so the first pixel of each row draws a colour. A drawn run r of
            // 0..39 keeps that colour for r+1 pixels, from 1 to 40.
            if (run-- <= 0) {
                // (y/60)*16 moves each 60-row band into its own block of 16 values. Rows 0..59 use
                // 0..15, and rows 420..479 use 112..127.
                colour = uint8_t(rng() % 16 + (y / 60) * 16);
                run = int(rng() % 40);
            }
            v.push_back(colour);
        }
    }
    // Script words are mixed with two-byte sequences, line breaks and indentation. The text
    // therefore has repeats like a script, plus bytes outside ASCII.
    const char* words[] = {"print",    "wait",      "sprite", "move",     "frame",
                           "load",     "pic\\ev\\", "if",     "else",     "return",
                           "message",  "the",       "and",    "\x82\xA0", "\x82\xA2",
                           "\x81\x41", "\x81\x42",  "\r\n",   "    "};
    std::string text;
    // Each step adds a word, then a number from 0..999 one time in four, or else a space. The text
    // can end slightly above 600000 bytes.
    while (text.size() < 600000) {
        text += words[rng() % (sizeof words / sizeof *words)];
        text += (rng() % 4 == 0) ? std::to_string(rng() % 1000) : " ";
    }
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// Members are initialised in declaration order, so packed is built from content after content
// exists. The zlib copy at level 6 is made in the body. It uses compressBound's worst-case size
// and is then shrunk to the length compress2 reports.
struct Corpus {
    std::vector<uint8_t> content = make_content();
    std::vector<uint8_t> packed = archive::pack(content);
    std::vector<uint8_t> deflated;
    Corpus() {
        uLongf n = compressBound(uLong(content.size()));
        deflated.resize(n);
        compress2(deflated.data(), &n, content.data(), uLong(content.size()), 6);
        deflated.resize(n);
    }
};

// The function-local static builds the corpus once, on first use. Every benchmark calls corpus()
// before its timed loop, so building, packing and deflating are never timed.
const Corpus& corpus() {
    static const Corpus c;
    return c;
}

size_t run_unpack(std::vector<uint8_t>& out) {
    const Corpus& c = corpus();
    // out is sized to the content, so it has room for the whole unpacked result.
    return archive::unpack(c.packed.data(), c.packed.size(), out.data(), out.size());
}

size_t run_inflate(std::vector<uint8_t>& out) {
    const Corpus& c = corpus();
    // n goes in as out's capacity and comes back from uncompress as the number of bytes written.
    uLongf n = uLongf(out.size());
    uncompress(out.data(), &n, c.deflated.data(), uLong(c.deflated.size()));
    return n;
}

void BM_Unpack(benchmark::State& state) {
    std::vector<uint8_t> out(corpus().content.size());
    for (auto _ : state) benchmark::DoNotOptimize(run_unpack(out));
    // Throughput is counted in unpacked bytes, so this and BM_ZlibInflate report speeds on the
    // same scale.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    // A smaller ratio is better compression. For example, 0.25 means the packed form is a quarter
    // of the content.
    state.counters["packed_ratio"] =
        double(corpus().packed.size()) / double(corpus().content.size());
}
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    std::vector<uint8_t> out(corpus().content.size());
    for (auto _ : state) benchmark::DoNotOptimize(run_inflate(out));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["packed_ratio"] =
        double(corpus().deflated.size()) / double(corpus().content.size());
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Both decoders timed alternately in one loop; "speedup" is inflate time
// over unpack time (the target is at least 1.5).
void BM_UnpackSpeedupOverInflate(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    std::vector<uint8_t> out(corpus().content.size());
    clock::duration unpack_time{}, inflate_time{};
    // Alternating both decoders in each iteration exposes them to the same passing load. The
    // speedup ratio therefore stays meaningful on a busy machine.
    for (auto _ : state) {
        auto t0 = clock::now();
        benchmark::DoNotOptimize(run_unpack(out));
        auto t1 = clock::now();
        benchmark::DoNotOptimize(run_inflate(out));
        auto t2 = clock::now();
        unpack_time += t1 - t0;
        inflate_time += t2 - t1;
    }
    // Both durations are in the same clock ticks, so the units cancel. For example, 30 ms of
    // inflate against 20 ms of unpack gives 1.5.
    state.counters["speedup"] = double(inflate_time.count()) / double(unpack_time.count());
}
// A minimum of one second accumulates many iterations, which steadies the ratio.
BENCHMARK(BM_UnpackSpeedupOverInflate)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Pack(benchmark::State& state) {
    const auto& content = corpus().content;
    // Each pass builds a new packed vector, so its allocation is part of the measured cost.
    for (auto _ : state) benchmark::DoNotOptimize(archive::pack(content).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(content.size()));
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond);

// One lookup in an archive of 1000 small entries: the index, the names and
// the one entry are read, nothing else.
void BM_ReadDataFileFromArchive(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "tarv_archive_bench";
    fs::create_directories(dir);
    std::vector<archive::SourceEntry> entries;
    const auto& content = corpus().content;
    // Entries start every 997 bytes and are each 20000 bytes long, so neighbouring entries
    // overlap. The last one ends at 999*997+20000 = 1016003, which is well inside the content.
    for (int i = 0; i < 1000; ++i)
        entries.push_back(
            {"ev\\e" + std::to_string(i) + ".bmp",
             std::vector<uint8_t>(content.begin() + i * 997, content.begin() + i * 997 + 20000)});
    archive::ArchiveBytes bytes;
    std::string error;
    archive::build_archive(std::move(entries), bytes, error);
    auto write = [&](const char* ext, const std::vector<uint8_t>& b) {
        // The temporary stream is closed at the end of the statement. Each file is therefore
        // complete on disk before the lookups begin.
        std::ofstream(dir / (std::string("pic") + ext), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    // All three files share the stem "pic". The lookup path begins with "pic\" and continues with
    // the entry's name.
    write(".at2", bytes.index);
    write(".nme", bytes.names);
    write(".det", bytes.data);
    FilesState files;
    files.game_folder = dir;
    ErrorLog log;
    std::vector<uint8_t> out;
    int i = 0;
    for (auto _ : state) {
        // i++ % 1000 cycles through every entry, so consecutive lookups hit different entries.
        // Building the path string is part of the timed cost.
        std::string path = "pic\\ev\\e" + std::to_string(i++ % 1000) + ".bmp";
        benchmark::DoNotOptimize(read_data_file(files, log, path, out));
    }
    // The directory is removed after the loop, so the files exist for every lookup.
    fs::remove_all(dir);
}
BENCHMARK(BM_ReadDataFileFromArchive)->Unit(benchmark::kMicrosecond);

}  // namespace
