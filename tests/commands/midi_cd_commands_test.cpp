// MIDI, CD audio and the mixer lines as scripts drive them: the play
// marker and the enable flag through midplay, midstop and midenable, end
// reports arriving with the window's messages, ripped CD tracks played
// once or repeated, and mixervol over the four lines, checked in the
// headless output.
#include <gtest/gtest.h>

#include <cmath>

#include "../sound/cd_media.h"
#include "../sound/midi_maker.h"
#include "frame_rig.h"
#include "runtime/window.h"

namespace tarv {
namespace {

using frame_test::Rig;

constexpr size_t kRate = 44100;

double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    to = std::min(to, s.size() / 2);
    if (to <= from) return 0;
    double sum = 0;
    for (size_t i = from * 2; i < to * 2; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double((to - from) * 2));
}

struct MusicRig : Rig {
    MusicRig() {
        std::error_code ec;
        if (std::filesystem::exists("/usr/share/sounds/sf2/TimGM6mb.sf2", ec))
            engine.sound.midi.soundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    }
    void midplay(const std::string& name, int32_t repeat) {
        push_string(engine.vm, *ctx, name);
        push_int(engine.vm, *ctx, repeat);
        dispatch("midplay");
    }
    // Plays `ms` of output as the main loop does: the mixer's refills run
    // as the output goes, and end reports come with the window's messages.
    std::vector<int16_t> play(size_t ms) {
        std::vector<int16_t> out;
        for (size_t done = 0; done < ms; done += 10) {
            platform.render_audio(int(kRate / 100), out);
            pump_messages(engine);
        }
        return out;
    }
    int32_t& enable() { return engine.shell.settings.midi_enable; }
    void write_track(const std::string& rel, int16_t value, size_t frames) {
        std::filesystem::create_directories((folder / rel).parent_path());
        cd_test::write_wave(folder / rel, 44100, 2, std::vector<int16_t>(frames * 2, value));
    }
};

TEST(MidiCommands, ASinglePlayEndsAndClosesButTheMarkerStaysUntilMidstop) {
    MusicRig rig;
    rig.write("song.mid", midi_test::one_note_song(200, 400));
    rig.midplay("song", 0);
    EXPECT_EQ(rig.engine.sound.midi_marker, 1);
    EXPECT_NE(rig.engine.sound.midi.device, 0u);
    const auto out = rig.play(1500);
    EXPECT_GT(rms(out, kRate / 10, kRate / 4), 50.0);
    EXPECT_EQ(rms(out, kRate * 6 / 10, kRate * 15 / 10), 0.0);  // played once
    EXPECT_EQ(rig.engine.sound.midi.device, 0u);                // closed at the reported end
    EXPECT_EQ(rig.engine.sound.midi_marker, 1);
    rig.run("midstop", {});
    EXPECT_EQ(rig.engine.sound.midi_marker, 0);

    // The marker set by a finished play still brings the song back when
    // MIDI is turned off and on again; after midstop nothing comes back.
    rig.midplay("song", 0);
    rig.play(1000);
    EXPECT_EQ(rig.run("midenable", {0}), 0);
    EXPECT_EQ(rig.run("midenable", {1}), 1);
    EXPECT_NE(rig.engine.sound.midi.device, 0u);
    rig.run("midstop", {});
    EXPECT_EQ(rig.run("midenable", {0}), 0);
    EXPECT_EQ(rig.run("midenable", {1}), 1);
    EXPECT_EQ(rig.engine.sound.midi.device, 0u);
}

TEST(MidiCommands, RepeatOneLoopsAndEnablingAgainDoesNotRestart) {
    MusicRig rig;
    rig.write("loop.mid", midi_test::one_note_song(150, 500));
    rig.midplay("loop", 1);
    EXPECT_EQ(rig.engine.sound.midi_marker, 2);
    const uint32_t device = rig.engine.sound.midi.device;
    auto out = rig.play(1600);
    const size_t note = kRate * 50 / 1000, again = kRate * 484 / 1000;
    const double first = rms(out, note, note + kRate / 10);
    EXPECT_GT(first, 50.0);
    EXPECT_GT(rms(out, note + 2 * again, note + 2 * again + kRate / 10), first / 2);
    EXPECT_EQ(rig.engine.sound.midi.device, device);  // still open
    EXPECT_EQ(rig.run("midenable", {1}), 1);          // already on: nothing restarts
    EXPECT_EQ(rig.engine.sound.midi.device, device);
    EXPECT_EQ(rig.run("midenable", {7}), 1);  // other values only read
    // Turning MIDI off stops the song; on again resumes it from the start.
    EXPECT_EQ(rig.run("midenable", {0}), 0);
    EXPECT_EQ(rig.engine.sound.midi.device, 0u);
    EXPECT_EQ(rms(rig.play(500), 2048 * 8, kRate / 2), 0.0);
    EXPECT_EQ(rig.run("midenable", {1}), 1);
    EXPECT_NE(rig.engine.sound.midi.device, 0u);
    EXPECT_GT(rms(rig.play(300), note, note + kRate / 10), 50.0);
}

TEST(MidiCommands, ABrokenFileTurnsMidiOffUntilEnabledAgain) {
    MusicRig rig;
    rig.write("good.mid", midi_test::one_note_song(200, 400));
    rig.write("broken.mid", {'M', 'T', 'h', 'd', 0, 0});
    // A missing file is skipped (only standard error hears of it) and changes nothing.
    rig.midplay("missing", 0);
    EXPECT_EQ(rig.enable(), 1);
    EXPECT_EQ(rig.engine.sound.midi_marker, 0);

    rig.midplay("broken", 0);
    EXPECT_EQ(rig.enable(), 0);
    EXPECT_EQ(rig.engine.sound.midi.device, 0u);
    // While off, a good song is silent but still sets the marker.
    rig.midplay("good", 0);
    EXPECT_EQ(rig.engine.sound.midi_marker, 1);
    EXPECT_EQ(rms(rig.play(300), 0, kRate * 3 / 10), 0.0);
    // midenable 1 resumes it.
    EXPECT_EQ(rig.run("midenable", {1}), 1);
    EXPECT_GT(rms(rig.play(300), kRate / 10, kRate / 4), 50.0);
}

TEST(MidiCommands, AHeaderOfNoFormatAndNoTrackIsUnplayableAndToldOnce) {
    MusicRig rig;
    rig.write("good.mid", midi_test::one_note_song(200, 400));
    rig.write("nonsense.mid", midi_test::midi_file(9, 96, {}));
    testing::internal::CaptureStderr();
    rig.midplay("nonsense", 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.enable(), 0);
    EXPECT_NE(err.find("tarv: midplay: cannot play the MIDI file \"nonsense.mid\" (format 9 is "
                       "no MIDI format; MIDI is off until midenable 1) in script 'main'"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("tarv:", 1), std::string::npos) << err;
    // Off: the next good song stays silent until midenable 1.
    rig.midplay("good", 0);
    EXPECT_EQ(rms(rig.play(300), 0, kRate * 3 / 10), 0.0);
    EXPECT_EQ(rig.run("midenable", {1}), 1);
    EXPECT_GT(rms(rig.play(300), kRate / 10, kRate / 4), 50.0);
}

TEST(MidiCommands, NoSoundFontLogsOnceAndMidiCannotOpen) {
    MusicRig rig;
    rig.engine.sound.midi.soundfont = (rig.folder / "none.sf2").string();
    const auto trace = rig.folder / "trace.jsonl";
    ASSERT_TRUE(rig.engine.trace.open(trace.string()));
    rig.write("good.mid", midi_test::one_note_song(200, 400));
    rig.midplay("good", 0);
    EXPECT_EQ(rig.enable(), 0);
    EXPECT_EQ(rig.run("midenable", {1}), 0);  // resumes, fails again: off
    EXPECT_EQ(rig.enable(), 0);
    EXPECT_EQ(rig.engine.sound.midi.device, 0u);
    // One error-log entry says why, however often MIDI is tried.
    std::ifstream in(trace);
    std::string line;
    int entries = 0;
    while (std::getline(in, line)) {
        if (line.find("\"category\":\"MIDI\"") == std::string::npos) continue;
        ++entries;
        EXPECT_NE(line.find("none.sf2"), std::string::npos) << line;
    }
    EXPECT_EQ(entries, 1);
}

TEST(CdCommands, TracksPlayOnceOrRepeatAndNeedADataFolder) {
    MusicRig rig;
    rig.write_track("disc/track01.wav", 1000, kRate / 5);
    rig.write_track("disc/TRACK02.WAV", 2000, kRate / 5);
    // Without a data-folder prefix (no disc found) nothing happens.
    rig.run("cdplay", {1, 0});
    EXPECT_EQ(rig.engine.sound.cd.device, 0u);
    set_data_folder_prefix(rig.engine.files, "disc\\");

    // A track before the last stops at its end: the next track does not follow.
    rig.run("cdplay", {1, 0});
    EXPECT_EQ(rig.engine.sound.cd.tracks, 2);
    auto out = rig.play(600);
    EXPECT_EQ(out[2 * 100], 1000);
    EXPECT_EQ(out[2 * (kRate / 5 - 1)], 1000);
    EXPECT_EQ(rms(out, kRate / 5, kRate * 6 / 10), 0.0);
    EXPECT_EQ(rig.engine.sound.cd.device, 0u);  // closed at its end

    // The last track plays to the end of the disc: its own end.
    rig.run("cdplay", {2, 0});
    out = rig.play(600);
    EXPECT_EQ(out[2 * 100 + 1], 2000);
    EXPECT_EQ(rms(out, kRate / 5, kRate * 6 / 10), 0.0);
    EXPECT_EQ(rig.engine.sound.cd.device, 0u);

    // Repeating comes round again; cdstop ends it.
    rig.run("cdplay", {1, 1});
    out = rig.play(700);
    EXPECT_EQ(out[2 * (kRate / 5 + 100)], 1000);
    EXPECT_EQ(out[2 * (kRate * 3 / 5 + 100)], 1000);
    EXPECT_NE(rig.engine.sound.cd.device, 0u);
    rig.run("cdstop", {});
    EXPECT_EQ(rig.engine.sound.cd.device, 0u);
    EXPECT_EQ(rms(rig.play(500), 2048 * 8, kRate / 2), 0.0);

    // A track the disc does not have plays nothing.
    rig.run("cdplay", {3, 0});
    EXPECT_EQ(rms(rig.play(300), 0, kRate * 3 / 10), 0.0);
}

TEST(MixerCommands, LinesReadSetMuteAndSilenceTheirSound) {
    MusicRig rig;
    EXPECT_EQ(rig.run("mixervol", {2, -2}), 65535);  // full at the start; -2 only reads
    EXPECT_EQ(rig.run("mixervol", {2, -1}), -1);
    EXPECT_EQ(rig.run("mixervol", {2, -5}), -1);
    rig.write("song.mid", midi_test::one_note_song(200, 400));
    rig.midplay("song", 0);
    EXPECT_EQ(rms(rig.play(300), 0, kRate * 3 / 10), 0.0);  // the synthesizer is muted
    EXPECT_EQ(rig.run("mixervol", {2, 30000}), 30000);
    EXPECT_EQ(rig.run("mixervol", {0, 70000}), 65535);
    EXPECT_EQ(rig.run("mixervol", {3, 0}), 0);
    EXPECT_EQ(rig.run("mixervol", {1, -1}), -1);
    EXPECT_EQ(rig.run("mixervol", {4, 0}), -2);
    EXPECT_EQ(rig.run("mixervol", {-1, 0}), -2);
    rig.run("midstop", {});
    // The CD line at 0 silences a playing track.
    rig.write_track("disc/track01.wav", 3000, kRate);
    set_data_folder_prefix(rig.engine.files, "disc\\");
    rig.run("cdplay", {1, 0});
    EXPECT_EQ(rms(rig.play(200), 0, kRate / 5), 0.0);
    EXPECT_EQ(rig.run("mixervol", {3, 65535}), 65535);
    EXPECT_EQ(rig.play(200)[2 * 100], 3000);
}

}  // namespace
}  // namespace tarv
