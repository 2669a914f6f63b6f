// The movie layer on its own: containers opened from files and memory,
// pictures decoded in order with their numbers and colours, the sound at
// the mixer's rate, placement on the screen, and the frame queue between the
// worker and the script thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "movie/frame_queue.h"
#include "movie/movie_audio.h"
#include "movie/movie_input.h"
#include "movie/movie_placement.h"
#include "movie/movie_rig.h"
#include "movie/movie_video.h"
#include "movie/movie_worker.h"

namespace tarv::movie_test {
namespace {

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decodes every picture, checking numbers run on and colours match; the
// count of pictures.
int decode_all(MovieContainer& container, int first = 0) {
    VideoDecoder decoder(container);
    EXPECT_TRUE(decoder.ok());
    EXPECT_EQ(decoder.width(), 160);
    EXPECT_EQ(decoder.height(), 120);
    EXPECT_DOUBLE_EQ(decoder.frame_rate(), 30.0);
    std::vector<uint32_t> pixels(40 * 30);
    VideoPicture p;
    int count = 0;
    while (decoder.next(p)) {
        EXPECT_EQ(p.number, first + count);
        EXPECT_EQ(p.time_us, decoder.time_of(p.number));
        decoder.convert(pixels.data(), 40, 30);
        EXPECT_EQ(frame_of_colour(pixels[15 * 40 + 20] & 0xFFFFFF), p.number);
        EXPECT_EQ(pixels[0] >> 24, 0xFFu);  // opaque
        ++count;
    }
    return count;
}

TEST(MovieDecode, BothCodecsGiveEveryFrameInOrderFromFileAndMemory) {
    for (const auto& path : {Films::get().mpeg1, Films::get().mpeg4}) {
        auto from_file = MovieContainer::open_file(path);
        ASSERT_NE(from_file, nullptr) << path;
        EXPECT_GE(from_file->audio_stream(), 0);
        EXPECT_EQ(decode_all(*from_file), 90) << path;
        const std::vector<uint8_t> bytes = bytes_of(path);
        auto from_memory = MovieContainer::open_memory(bytes);
        ASSERT_NE(from_memory, nullptr);
        EXPECT_EQ(decode_all(*from_memory), 90) << path;
    }
}

TEST(MovieDecode, SeekLandsOnAKeyFrameAtOrBeforeTheFrameAskedEvenAfterTheEnd) {
    for (const auto& path : {Films::get().mpeg1, Films::get().mpeg4}) {
        auto container = MovieContainer::open_file(path);
        ASSERT_NE(container, nullptr);
        VideoDecoder decoder(*container);
        VideoPicture p;
        while (decoder.next(p)) {
        }
        for (int64_t target : {30, 0, 89, 12}) {
            decoder.seek_to(target);
            ASSERT_TRUE(decoder.next(p)) << path << " " << target;
            EXPECT_LE(p.number, target);
            EXPECT_GT(p.number, target - 12);  // a key frame every 12
            EXPECT_EQ(p.number % 12, 0);
        }
    }
}

TEST(MovieDecode, WorkerPushesExactlyTheRangeThenFinishes) {
    auto container = MovieContainer::open_file(Films::get().mpeg4);
    ASSERT_NE(container, nullptr);
    VideoDecoder decoder(*container);
    decoder.seek_to(30);
    FrameQueue queue(2);
    {
        MovieWorker worker(decoder, queue, FrameRange{30, 60}, 8, 6);
        int64_t expected = 30, time = 0, end = 0;
        while (queue.front_time(time, true)) {
            MovieFrame f = queue.pop();
            EXPECT_EQ(f.number, expected++);
            EXPECT_EQ(f.pixels.size(), 48u);
            EXPECT_EQ(frame_of_colour(f.pixels[20] & 0xFFFFFF), f.number);
            queue.give_back(std::move(f.pixels));
        }
        EXPECT_EQ(expected, 61);
        EXPECT_TRUE(queue.drained(end));
        EXPECT_EQ(end, decoder.time_of(61));
    }
}

TEST(MovieDecode, SoundIsDecodedAtTheMixerRate) {
    auto pcm = MovieContainer::open_file(Films::get().mpeg4);
    ASSERT_NE(pcm, nullptr);
    const std::vector<int16_t> tone = whole_sound(*pcm);
    EXPECT_EQ(tone.size(), size_t(132300) * 2);  // 3 s of stereo
    int peak = 0;
    for (int16_t s : tone) peak = std::max(peak, std::abs(int(s)));
    EXPECT_NEAR(peak, 6000, 2);
    EXPECT_EQ(tone[100], tone[101]);  // both channels carry it

    auto mp2 = MovieContainer::open_file(Films::get().mpeg1);
    ASSERT_NE(mp2, nullptr);
    const std::vector<int16_t> coded = whole_sound(*mp2);
    EXPECT_NEAR(double(coded.size()) / 2, 132300.0, 2400.0);
}

TEST(MovieDecode, DamagedInputIsRefusedOrEndsEarlyWithoutHarm) {
    const std::vector<uint8_t> whole = bytes_of(Films::get().mpeg1);
    std::vector<uint8_t> garbage(4096, 0x5A);
    EXPECT_EQ(MovieContainer::open_memory(garbage), nullptr);
    EXPECT_EQ(MovieContainer::open_memory({}), nullptr);
    EXPECT_EQ(MovieContainer::open_file(Films::get().folder / "no such file.avi"), nullptr);
    // Cut anywhere, or with bytes overwritten, the file decodes what it can.
    for (size_t cut : {size_t(64), size_t(1000), whole.size() / 4, whole.size() / 2}) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        if (auto c = MovieContainer::open_memory(part)) {
            VideoDecoder decoder(*c);
            VideoPicture p;
            int count = 0;
            std::vector<uint32_t> px(16);
            while (decoder.ok() && decoder.next(p) && count < 200) {
                decoder.convert(px.data(), 4, 4);
                ++count;
            }
            EXPECT_LT(count, 90) << cut;
            whole_sound(*c);
        }
    }
    std::vector<uint8_t> scribbled = whole;
    for (size_t k = 2000; k < scribbled.size(); k += 97) scribbled[k] ^= 0xA5;
    if (auto c = MovieContainer::open_memory(scribbled)) {
        VideoDecoder decoder(*c);
        VideoPicture p;
        std::vector<uint32_t> px(16);
        while (decoder.ok() && decoder.next(p)) decoder.convert(px.data(), 4, 4);
        whole_sound(*c);
    }
}

TEST(MoviePlacement, WindowFullScreenAndCentred) {
    MovieScreen window;  // 640 x 480
    EXPECT_EQ(place_movie({-1, 0, 0, 0}, 320, 240, window).x, 160);
    EXPECT_EQ(place_movie({-1, 0, 0, 0}, 320, 240, window).y, 120);
    const Rect asked = place_movie({10, 20, 300, 200}, 320, 240, window);
    EXPECT_EQ((std::array{asked.x, asked.y, asked.w, asked.h}), (std::array{10, 20, 300, 200}));
    // Odd differences round towards the top-left, as integer halves do.
    EXPECT_EQ(place_movie({-5, 0, 0, 0}, 321, 241, window).x, 159);
    // A video larger than the screen is centred all the same (the drawing clips).
    const Rect large = place_movie({-1, 0, 0, 0}, 800, 600, window);
    EXPECT_EQ((std::array{large.x, large.y, large.w, large.h}), (std::array{-80, -60, 800, 600}));

    // Full screen on an 800 x 600 display with the game screen centred on it.
    MovieScreen full{640, 480, true, 800, 600, 80, 60};
    const Rect offset = place_movie({10, 20, 300, 200}, 320, 240, full);
    EXPECT_EQ((std::array{offset.x, offset.y, offset.w, offset.h}), (std::array{10, 20, 300, 200}));
    const Rect centred = place_movie({-1, 0, 0, 0}, 320, 240, full);
    EXPECT_EQ((std::array{centred.x, centred.y}), (std::array{160, 120}));
    // The display's centre, not the game screen's, when the two disagree.
    MovieScreen corner{640, 480, true, 1000, 600, 0, 0};
    EXPECT_EQ(place_movie({-1, 0, 0, 0}, 320, 240, corner).x, 340);
    EXPECT_EQ(place_movie({5, 5, 10, 10}, 320, 240, corner).x, 185);
}

TEST(MovieQueue, BoundedHandOverStopsAndDrains) {
    FrameQueue queue(2);
    std::atomic<int> pushed{0};
    std::thread worker([&] {
        for (int n = 0; n < 5; ++n) {
            if (!queue.push(MovieFrame{n, n * 1000, std::vector<uint32_t>(4)})) return;
            ++pushed;
        }
        queue.finish(5000);
    });
    // The worker stops at the bound until frames are taken.
    while (pushed < 2) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pushed.load(), 2);
    int64_t t = 0, end = 0;
    for (int n = 0; n < 5; ++n) {
        ASSERT_TRUE(queue.front_time(t, true));
        EXPECT_EQ(t, n * 1000);
        queue.give_back(queue.pop().pixels);
    }
    EXPECT_FALSE(queue.front_time(t, true));  // finished: no wait
    EXPECT_TRUE(queue.drained(end));
    EXPECT_EQ(end, 5000);
    worker.join();
    EXPECT_EQ(queue.take_buffer().size(), 4u);  // buffers come back for reuse

    // Closing releases a worker blocked on a full queue.
    FrameQueue full(1);
    std::atomic<bool> refused{false};
    std::thread blocked([&] {
        full.push(MovieFrame{});
        refused = !full.push(MovieFrame{});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    full.close();
    blocked.join();
    EXPECT_TRUE(refused.load());
    EXPECT_FALSE(full.drained(end));
}

}  // namespace
}  // namespace tarv::movie_test
