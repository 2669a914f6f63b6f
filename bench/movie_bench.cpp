// Movie playback, headless: a 640x480 MPEG-4 film at 30 frames a second
// decoded by the worker, each frame taken by its timestamp, drawn over the
// game picture and presented by the software back-end, with its sound
// mixed, along the virtual clock in 16 ms passes as the main loop runs.
// The figure is the share of one core the playback costs per second of
// film (core_share; target <= 1/20), measured as processor time of the
// whole process (worker included). Baseline in the same run: a bare
// FFmpeg loop that decodes the same file and converts every picture to
// 32-bit pixels, the least any player must do.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

#include "bench_util.h"
#include "movie/movie_maker.h"
#include "screen/screen_create.h"
#include "screen/sprites.h"
#include "screen/update.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace tarv::bench {
namespace {

constexpr int kFilmW = 640, kFilmH = 480, kFrames = 90, kRate = 30;
constexpr double kFilmSeconds = double(kFrames) / kRate;

double process_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The film, made on first use and removed when the program ends.
struct BenchFilm {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tarv_bench_film_" + std::to_string(::getpid()) + ".avi");
    BenchFilm() {
        movie_test::FilmSpec spec{"mpeg4", "pcm_s16le", kFilmW, kFilmH, kFrames, kRate};
        spec.numbered = false;
        spec.bit_rate = 1500000;  // a CD-era film's rate
        movie_test::make_film(path, spec);
    }
    ~BenchFilm() {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::filesystem::path& film() {
    static const BenchFilm made;
    return made.path;
}

// Decodes the whole film and converts every picture to BGRA: the bare cost.
void bare_decode(const std::filesystem::path& path, std::vector<uint32_t>& pixels) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* decoder = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
    codec->thread_count = 1;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            sws = sws_getCachedContext(sws, frame->width, frame->height,
                                       AVPixelFormat(frame->format), kFilmW, kFilmH,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(pixels.data())};
            int strides[4] = {kFilmW * 4};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
}

void BM_MovieBareFfmpegDecodeAndConvert(benchmark::State& state) {
    std::vector<uint32_t> pixels(size_t(kFilmW) * kFilmH);
    const auto& path = film();
    double cpu = 0;
    for (auto _ : state) {
        const double t0 = process_cpu_seconds();
        bare_decode(path, pixels);
        cpu += process_cpu_seconds() - t0;
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["core_share"] = cpu / (double(state.iterations()) * kFilmSeconds);
}
BENCHMARK(BM_MovieBareFfmpegDecodeAndConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoviePlayHeadless(benchmark::State& state) {
    const auto& path = film();
    double cpu = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        BenchEngine b;
        Engine& e = b.engine;
        screen_init(e.screen_view, kFilmW, kFilmH, 32, 8);
        e.vm.scripts_ran = true;
        mark_screen_dirty(e.screen);
        update_screen(e.screen_view);
        e.sound.init_device(b.platform);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const double t0 = process_cpu_seconds();
        e.movie.play(fd, MovieRequest{-1, 0, 0, 0}, MovieScreen{kFilmW, kFilmH}, 0, &e.sound,
                     b.platform.now_ms(), true);
        ::close(fd);
        // The main loop: a pass every 16 ms in which the script asks the
        // state, the screen is updated and the sound follows the clock.
        while (e.movie.state(b.platform.now_ms()) == 1) {
            b.platform.sleep_until_ms(b.platform.now_ms() + 16);
            e.vm.scripts_ran = true;
            update_screen(e.screen_view);
            e.sound.follow_clock(b.platform);
            ++passes;
        }
        e.movie.stop();
        cpu += process_cpu_seconds() - t0;
    }
    state.counters["core_share"] = cpu / (double(state.iterations()) * kFilmSeconds);
    state.counters["passes"] = double(passes) / double(state.iterations());
}
BENCHMARK(BM_MoviePlayHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tarv::bench
