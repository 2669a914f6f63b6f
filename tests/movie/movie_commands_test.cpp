// The movie commands as a script runs them, on the virtual clock: where the
// picture shows and which frame it shows at a given time, the play state,
// ranges, stopping, replacing one movie by another, files that cannot be
// played, and the movie's sound in the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "movie/movie_rig.h"
#include "screen/sprites.h"
#include "runtime/window_events.h"

namespace tarv::movie_test {
namespace {

// Frame n of a 30-a-second film is due at n * 1000 / 30 ms; these times lie
// well inside a frame.
uint64_t inside(int frame) {
    return uint64_t(frame) * 1000 / 30 + 10;
}

class MovieOnScreen : public ::testing::TestWithParam<bool> {};

TEST_P(MovieOnScreen, NativeSizeIsCentredAndFollowsTheClock) {
    MovieRig r(GetParam());
    r.movieplay("one.avi", -1, 0, 0, 0);
    r.at(inside(0));
    // 160 x 120 centred on 320 x 240: (80, 60) to (239, 179).
    EXPECT_EQ(r.frame_at(80, 60), 0);
    EXPECT_EQ(r.frame_at(239, 179), 0);
    EXPECT_EQ(r.frame_at(160, 120), 0);
    EXPECT_EQ(r.frame_at(79, 60), -1);
    EXPECT_EQ(r.frame_at(240, 179), -1);
    EXPECT_EQ(r.frame_at(80, 59), -1);
    EXPECT_EQ(r.frame_at(80, 180), -1);
    for (int frame : {1, 15, 47, 89}) {
        r.at(inside(frame));
        EXPECT_EQ(r.frame_at(160, 120), frame) << frame;
    }
}

TEST_P(MovieOnScreen, ScaledRectangleShowsTheFrameDueWithinIt) {
    MovieRig r(GetParam());
    r.movieplay("four.avi", 10, 20, 200, 100);
    r.at(inside(42));
    for (auto [x, y] : {std::pair{10, 20}, {209, 20}, {10, 119}, {209, 119}, {110, 70}}) {
        EXPECT_EQ(r.frame_at(x, y), 42) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{9, 20}, {210, 20}, {10, 19}, {10, 120}}) {
        EXPECT_EQ(r.frame_at(x, y), -1) << x << "," << y;
    }
    // A rectangle reaching past the screen is clipped, not refused.
    r.movieplay("four.avi", 250, 200, 160, 120);
    r.at(inside(3));
    EXPECT_EQ(r.frame_at(319, 239), 3);
    EXPECT_EQ(r.frame_at(250, 200), 3);
}

// A movie over the whole screen hides the sprites: nothing under it is
// composed while it shows, and its release brings the picture back.
TEST_P(MovieOnScreen, NothingUnderAMovieOverTheWholeScreenIsComposed) {
    MovieRig r(GetParam());
    const int32_t sprite = r.run("spget", {});
    r.run("spset", {sprite, r.run("frame", {40, 40, 32, 0}), 0, 0, 0, 0});
    for (int32_t a : {sprite, 0, 0, 0, 0, 0, 1}) push_int(r.engine.vm, *r.ctx, a);
    push_real(r.engine.vm, *r.ctx, 0.0f);
    r.dispatch("spmove");
    const bool gpu = GetParam();
    Frame& image = r.engine.screen.screen->image;
    auto image_at_5_5 = [&] {
        uint32_t c = 0;
        std::memcpy(&c, pixel_address(image, 5, 5), 4);
        return c;
    };
    r.movieplay("four.avi", 0, 0, kScreenW, kScreenH);
    r.at(inside(2));
    const uint32_t stale = 0xFF123456u;  // what a recomposition would clear
    std::memcpy(pixel_address(image, 5, 5), &stale, 4);
    mark_screen_dirty(r.engine.screen);
    r.at(inside(4));
    EXPECT_EQ(r.frame_at(5, 5), 4);
    if (gpu) {
        EXPECT_EQ(r.platform.device.draws.size(), 1u);  // the movie alone
    } else {
        EXPECT_EQ(image_at_5_5(), stale);
    }
    r.run("moviestop", {});
    r.show();
    EXPECT_EQ(r.frame_at(5, 5), -1);
    if (gpu) {
        EXPECT_EQ(r.platform.device.draws.size(), 1u);  // the sprite
    } else {
        EXPECT_NE(image_at_5_5(), stale);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, MovieOnScreen, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "gpu" : "software"; });

TEST(MovieState, PlayingUntilTheLastFrameThenEndedUntilSeek) {
    MovieRig r;
    EXPECT_EQ(r.state(), -1);  // before any movie
    r.movieplay("four.avi", 0, 0, 160, 120);
    EXPECT_EQ(r.state(), 1);
    r.at(2990);  // frame 89 shows from 2967 ms to 3000 ms
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.frame_at(5, 5), 89);
    r.at(3001);
    EXPECT_EQ(r.state(), -1);
    r.at(5000);
    EXPECT_EQ(r.state(), -1);
    EXPECT_EQ(r.frame_at(5, 5), 89);  // the last frame stays until moviestop

    // movieseek 30, 60 plays exactly those frames from now on.
    r.run("movieseek", {30, 60});
    r.start = r.platform.now_ms();
    EXPECT_EQ(r.state(), 1);
    r.at(10);
    EXPECT_EQ(r.frame_at(5, 5), 30);
    r.at(inside(45 - 30));
    EXPECT_EQ(r.frame_at(5, 5), 45);
    r.at(inside(60 - 30));
    EXPECT_EQ(r.frame_at(5, 5), 60);
    EXPECT_EQ(r.state(), 1);
    r.at(uint64_t(31) * 1000 / 30 + 1);  // frame 60 has had its 33 ms
    EXPECT_EQ(r.state(), -1);
    r.at(2000);
    EXPECT_EQ(r.frame_at(5, 5), 60);

    // Negative ends: the whole film again, from a key frame's neighbour too.
    r.run("movieseek", {-1, -1});
    r.start = r.platform.now_ms();
    r.at(5);
    EXPECT_EQ(r.frame_at(5, 5), 0);
    EXPECT_EQ(r.state(), 1);
    r.at(3001);
    EXPECT_EQ(r.state(), -1);
    r.run("movieseek", {80, -1});
    r.start = r.platform.now_ms();
    r.at(inside(9));
    EXPECT_EQ(r.frame_at(5, 5), 89);
}

TEST(MovieState, SeekStartsAtTheFrameAskedEvenBetweenKeyFrames) {
    MovieRig r;
    r.movieplay("one.avi", 0, 0, 160, 120);  // a key frame every 12 frames
    for (int from : {30, 13, 71}) {
        r.run("movieseek", {from, from + 5});
        r.start = r.platform.now_ms();
        r.at(2);
        EXPECT_EQ(r.frame_at(50, 50), from);
        r.at(inside(5));
        EXPECT_EQ(r.frame_at(50, 50), from + 5);
    }
}

TEST(MovieStop, RedrawsTheWholeScreenAfter100msWithOrWithoutAMovie) {
    MovieRig r;
    reset_dirty(r.engine.screen);
    const uint64_t before = r.platform.now_ms();
    r.run("moviestop", {});
    EXPECT_EQ(r.platform.now_ms(), before + 100);
    EXPECT_EQ(r.engine.screen.dirty_left, 0);
    EXPECT_EQ(r.engine.screen.dirty_top, 0);
    EXPECT_GE(r.engine.screen.dirty_right, kScreenW - 1);
    EXPECT_GE(r.engine.screen.dirty_bottom, kScreenH - 1);

    r.movieplay("one.avi", -1, 0, 0, 0);
    r.at(inside(10));
    EXPECT_EQ(r.frame_at(160, 120), 10);
    r.run("moviestop", {});
    EXPECT_EQ(r.state(), -1);
    r.show();
    EXPECT_EQ(r.frame_at(160, 120), -1);  // the game picture is back
    // The other commands do nothing without a movie.
    r.run("movieseek", {1, 2});
    r.run("movievol", {-500});
    EXPECT_EQ(r.state(), -1);
    EXPECT_FALSE(r.engine.movie.open());
}

TEST(MoviePlay, ASecondMovieReleasesTheFirst) {
    MovieRig r;
    r.movieplay("one.avi", 0, 0, 100, 100);
    r.at(inside(20));
    EXPECT_EQ(r.frame_at(50, 50), 20);
    r.movieplay("quiet.avi", 200, 100, 100, 100);
    r.at(inside(5));
    EXPECT_EQ(r.frame_at(250, 150), 5);
    EXPECT_EQ(r.frame_at(50, 50), -1);  // the first picture is gone
    // Only the second film's tone (3000) plays, not both (8000 + 3000).
    std::vector<int16_t> out;
    r.platform.render_audio(4410, out);
    int peak = 0;
    for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
    EXPECT_NEAR(peak, 3000, 60);
    // Its length decides the state: 60 frames.
    r.at(1990);
    EXPECT_EQ(r.state(), 1);
    r.at(2001);
    EXPECT_EQ(r.state(), -1);
}

// While a movie holds the picture, Alt+Enter and maximising leave the
// screen mode alone; once it is stopped they switch again.
TEST(MoviePlay, ModeSwitchesWaitUntilTheMovieIsStopped) {
    MovieRig rig;
    const int before = rig.engine.screen.mode.fullscreen;
    rig.movieplay("four.avi", -1, 0, 0, 0);
    ASSERT_EQ(rig.state(), 1);
    PlatformEvent alt_enter;
    alt_enter.type = PlatformEvent::Type::key_down;
    alt_enter.vk = 0x0D;
    alt_enter.alt = true;
    handle_window_event(rig.engine, alt_enter);
    PlatformEvent maximised;
    maximised.type = PlatformEvent::Type::maximized;
    handle_window_event(rig.engine, maximised);
    EXPECT_EQ(rig.engine.screen.mode.fullscreen, before);
    rig.run("moviestop", {});
    handle_window_event(rig.engine, alt_enter);
    EXPECT_EQ(rig.engine.screen.mode.fullscreen, 1);
}

TEST(MoviePlay, FilesThatCannotPlayFailQuietly) {
    MovieRig r;
    const auto& folder = Films::get().folder;
    std::ifstream in(Films::get().mpeg1, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(folder / "garbage.avi", std::ios::binary) << std::string(5000, 'x');
    std::ofstream(folder / "empty.avi", std::ios::binary).flush();
    std::ofstream(folder / "head.avi", std::ios::binary)
        .write(bytes.data(), std::streamsize(bytes.size() / 3));
    std::ofstream(folder / "header_only.avi", std::ios::binary).write(bytes.data(), 300);
    for (const char* name : {"garbage.avi", "empty.avi", "header_only.avi", "missing.avi"}) {
        // The game hears nothing of it; standard error does, once.
        testing::internal::CaptureStderr();
        r.movieplay(name, -1, 0, 0, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(std::string("tarv: movieplay: cannot ") +
                                (name == std::string("missing.avi") ? "find" : "decode") +
                                " the movie file \"" + name + "\"",
                            0),
                  0u)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(r.state(), -1) << name;
        r.at(500);
        EXPECT_EQ(r.frame_at(160, 120), -1) << name;
        r.run("movieseek", {0, 10});
        EXPECT_EQ(r.state(), -1) << name;
        r.run("moviestop", {});
    }
    // A film cut short plays what it holds, then ends.
    r.movieplay("head.avi", -1, 0, 0, 0);
    r.at(inside(5));
    EXPECT_EQ(r.frame_at(160, 120), 5);
    r.at(4000);
    EXPECT_EQ(r.state(), -1);
    EXPECT_TRUE(r.platform.shown_boxes().empty());
}

TEST(MovieSound, ToneReachesTheOutputAtTheVolumeAskedAndFollowsMovievol) {
    MovieRig r;
    auto peak_of_next = [&](int frames) {
        std::vector<int16_t> out;
        r.platform.render_audio(frames, out);
        int peak = 0;
        for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
        return peak;
    };
    r.movieplay("four.avi", -1, 0, 0, 0, 0);
    EXPECT_NEAR(peak_of_next(4410), 6000, 30);
    r.movieplay("four.avi", -1, 0, 0, 0, -600);  // 10^(-600/2000): about one half
    EXPECT_NEAR(peak_of_next(4410), 6000 * std::pow(10.0, -0.3), 40);
    r.run("movievol", {-2000});  // a tenth, at once
    EXPECT_NEAR(peak_of_next(4410), 600, 15);
    r.run("movievol", {-10000});
    EXPECT_EQ(peak_of_next(4410), 0);
    r.run("moviestop", {});
    // The MP2 track decodes to the same tone.
    r.movieplay("one.avi", -1, 0, 0, 0, 0);
    peak_of_next(2205);  // past the codec's start-up
    EXPECT_NEAR(peak_of_next(4410), 8000, 250);
}

TEST(MovieSound, CaptureFollowsTheVirtualClock) {
    MovieRig r;
    r.engine.sound.capture = true;
    r.movieplay("four.avi", -1, 0, 0, 0, -600);
    r.at(1000);
    r.engine.sound.follow_clock(r.platform);
    const auto& captured = r.engine.sound.captured;
    ASSERT_GE(captured.size(), size_t(44100));
    int peak = 0;
    for (size_t k = captured.size() - 44100; k < captured.size(); ++k)
        peak = std::max(peak, std::abs(int(captured[k])));
    EXPECT_NEAR(peak, 6000 * std::pow(10.0, -0.3), 40);
}

// The sound is decoded as it plays: the output carries exactly the frames
// of a decode from the start, from the film's start and from a range far
// in, while the queue ahead of the mixer holds at most its four seconds of
// a twelve-second film.
TEST(MovieSound, StreamedThroughABoundedQueueItMatchesTheWholeDecode) {
    auto container = MovieContainer::open_file(Films::get().twelve);
    ASSERT_NE(container, nullptr);
    const std::vector<int16_t> whole = whole_sound(*container);
    ASSERT_EQ(whole.size(), size_t(12 * 44100) * 2);
    MovieRig r;
    // Plays frames first..last - 1 of the sound: the output from now on
    // holds them, then silence.
    auto expect_output = [&](size_t first, size_t last) {
        std::vector<int16_t> out;
        size_t most = 0;
        while (out.size() < (last - first + 44100) * 2) {
            r.at(r.platform.now_ms() - r.start + 100);
            r.platform.render_audio(4410, out);
            most = std::max(most, r.engine.movie.sound_frames_held_most());
        }
        EXPECT_TRUE(std::equal(whole.begin() + std::ptrdiff_t(first * 2),
                               whole.begin() + std::ptrdiff_t(last * 2), out.begin()))
            << first;
        EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t((last - first) * 2), out.end(),
                                [](int16_t v) { return v == 0; }))
            << first;
        EXPECT_GT(most, 0u);
        EXPECT_LE(most, MoviePlayer::kSoundQueueFrames);
    };
    r.movieplay("twelve.avi", -1, 0, 0, 0, 0);
    expect_output(0, 12 * 44100);
    EXPECT_EQ(r.state(), -1);
    r.run("movieseek", {20, 29});  // 2 s to 3 s: decoded from the start
    expect_output(2 * 44100, 3 * 44100);
    r.run("movieseek", {80, 100});  // 8 s to 10.1 s: the container is sought
    expect_output(8 * 44100, 101 * 4410);
}

// With a real audio device the refills run on the sound's own thread and
// may be waiting for the worker when the range changes or the movie stops
// (the thread sanitizer build runs this).
TEST(MovieSound, RefillsOnTheSoundThreadMeetRangeChangesSafely) {
    MovieRig r;
    ASSERT_TRUE(r.engine.sound.init_device(r.platform));
    r.engine.sound.mixer.set_interval_hook(0, nullptr);  // as with a real clock:
    r.engine.sound.start_output(true);                   // refills on a thread
    for (int from : {-1, 80, 20}) {
        r.movieplay("twelve.avi", -1, 0, 0, 0, 0);
        if (from >= 0) r.run("movieseek", {from, -1});
        std::vector<int16_t> out;
        r.platform.render_audio(4410, out);  // primed before the range started
        int peak = 0;
        for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
        EXPECT_NEAR(peak, 6000, 30) << from;
        std::this_thread::sleep_for(std::chrono::milliseconds(120));  // a pass of the thread
    }
    r.run("moviestop", {});
}

TEST(MovieMode, AnswersTheInstallValue) {
    MovieRig r;
    EXPECT_EQ(r.run("moviemode", {}), 0);
    r.engine.shell.settings.movie_mode = 3;
    EXPECT_EQ(r.run("moviemode", {}), 3);
}

}  // namespace
}  // namespace tarv::movie_test
