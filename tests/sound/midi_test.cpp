// MIDI files read into timed events, and songs rendered through the
// synthesizer as a stream: timing against the tempo map, damaged files,
// sample-exact repeatability, the loop from 16 ms and the end of a single
// play, and the synthesizer line of the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "midi_maker.h"
#include "sound/media_stream.h"
#include "sound/midi_file.h"
#include "sound/midi_source.h"
#include "sound/midi_synth.h"
#include "sound/mixer.h"

namespace tarv {
namespace {

using midi_test::midi_file;
using midi_test::one_note_song;
using midi_test::Track;

constexpr uint32_t kRate = 44100;

// The smaller installed SoundFont when there is one: the tests load it often.
std::string test_soundfont() {
    std::error_code ec;
    if (std::filesystem::exists("/usr/share/sounds/sf2/TimGM6mb.sf2", ec))
        return "/usr/share/sounds/sf2/TimGM6mb.sf2";
    return find_soundfont("");
}

std::unique_ptr<MidiSynth> new_synth_loaded() {
    std::string error;
    auto s = MidiSynth::open(test_soundfont(), error);
    EXPECT_NE(s, nullptr) << error;
    return s;
}

// A new synth, as every play gets; a kept one holds the SoundFont's
// samples so that each load after the first shares them.
std::unique_ptr<MidiSynth> new_synth() {
    static std::unique_ptr<MidiSynth> keeper = new_synth_loaded();
    return new_synth_loaded();
}

double rms(const std::vector<int16_t>& s, size_t from_frame, size_t to_frame) {
    double sum = 0;
    to_frame = std::min(to_frame, s.size() / 2);
    if (to_frame <= from_frame) return 0;
    for (size_t i = from_frame * 2; i < to_frame * 2; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double((to_frame - from_frame) * 2));
}

std::vector<int16_t> render(PcmSource& source, size_t frames, size_t* produced = nullptr) {
    std::vector<int16_t> out(frames * 2, 0);
    const size_t n = source.read(out.data(), frames);
    if (produced) *produced = n;
    return out;
}

TEST(MidiFile, EventsAreTimedByTheTempoMapAcrossTracks) {
    // Format 1: the tempo doubles after one quarter note (in track 0); track
    // 1's events are timed by it. Division 480.
    Track conductor;
    conductor.tempo(0, 500000).tempo(480, 250000).end(960);
    Track music;
    music.note(0, 0, 60, 100).note(480, 0, 60, 0).note(480, 1, 62, 90);
    // Running status: the status byte of the previous event is reused.
    music.event(0, {0x40, 0x50});
    music.end(0);
    const auto song = parse_midi(midi_file(1, 480, {conductor, music}), kRate);
    ASSERT_TRUE(song);
    ASSERT_EQ(song->events.size(), 4u);
    EXPECT_EQ(song->events[0].frame, 0u);
    EXPECT_EQ(song->events[1].frame, 22050u);           // one quarter at 0.5 s
    EXPECT_EQ(song->events[2].frame, 22050u + 11025u);  // then a quarter at 0.25 s
    EXPECT_EQ(song->events[3].status, 0x91);
    EXPECT_EQ(song->events[3].data1, 0x40);
    EXPECT_EQ(song->events[3].data2, 0x50);
    // The conductor track ends last: at 480 + 960 ticks.
    EXPECT_EQ(song->length_frames, 22050u + 2 * 11025u);
}

TEST(MidiFile, SmpteDivisionsWrappersAndSimultaneousEventsKeepTheirOrder) {
    // 25 frames a second, 40 ticks a frame: a millisecond a tick.
    Track t;
    t.event(0, {0xC0, 5}).event(0, {0xB0, 7, 100}).note(1000, 0, 60, 1).end(500);
    const std::vector<uint8_t> smf = midi_file(0, uint16_t((uint8_t(-25) << 8) | 40), {t});
    const auto song = parse_midi(smf, kRate);
    ASSERT_TRUE(song);
    ASSERT_EQ(song->events.size(), 3u);
    EXPECT_EQ(song->events[0].status, 0xC0);
    EXPECT_EQ(song->events[1].status, 0xB0);
    EXPECT_EQ(song->events[2].frame, kRate);
    EXPECT_EQ(song->length_frames, kRate * 3 / 2);

    // The same file inside a RIFF "RMID" wrapper reads the same.
    std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0,   0,   0,   0,
                                 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
    const auto n = uint32_t(smf.size());
    for (int k = 0; k < 4; ++k) riff.push_back(uint8_t(n >> (8 * k)));
    riff.insert(riff.end(), smf.begin(), smf.end());
    const auto wrapped = parse_midi(riff, kRate);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->length_frames, song->length_frames);
    EXPECT_EQ(wrapped->events.size(), 3u);
}

TEST(MidiFile, DamagedDataEndsTheTrackOrIsRefused) {
    EXPECT_FALSE(parse_midi(std::vector<uint8_t>{}, kRate));
    EXPECT_FALSE(parse_midi(std::vector<uint8_t>(100, 0x55), kRate));
    Track t;
    t.note(0, 0, 60, 100).note(100, 0, 60, 0).end(0);
    EXPECT_FALSE(parse_midi(midi_file(0, 0, {t}), kRate));  // time division 0
    // What the sequencer cannot open at all, each with the reason told.
    std::string problem;
    EXPECT_FALSE(parse_midi(midi_file(7, 96, {}), kRate, &problem));
    EXPECT_EQ(problem, "format 7 is no MIDI format");
    EXPECT_FALSE(parse_midi(midi_file(0, 96, {}), kRate, &problem));
    EXPECT_EQ(problem, "no track");
    EXPECT_FALSE(parse_midi(midi_file(1, 96, {Track(), t}), kRate, &problem));
    EXPECT_EQ(problem, "its first track cannot be read");

    // A track cut inside an event keeps the events before the cut; a
    // length that promises more than the file holds reads what is there.
    std::vector<uint8_t> cut = midi_file(0, 1000, {t});
    cut.resize(cut.size() - 6);
    const auto song = parse_midi(cut, kRate);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->events.size(), 1u);

    // Data bytes with no status before them end the track.
    Track orphan;
    orphan.event(0, {0x40, 0x40}).note(0, 0, 60, 100).end(0);
    const auto none = parse_midi(midi_file(0, 96, {orphan}), kRate);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->events.empty());

    // A system exclusive keeps its bytes without F0 and F7.
    Track sx;
    sx.event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).end(10);
    const auto reset = parse_midi(midi_file(0, 96, {sx}), kRate);
    ASSERT_TRUE(reset);
    ASSERT_EQ(reset->events.size(), 1u);
    EXPECT_EQ(reset->events[0].sysex_size, 4u);
    EXPECT_EQ(reset->sysex, (std::vector<uint8_t>{0x7E, 0x7F, 0x09, 0x01}));
}

TEST(MidiRender, TheSameSongGivesTheSameSamplesEveryTime) {
    const auto bytes = one_note_song(300, 600);
    std::vector<int16_t> first, second;
    for (auto* out : {&first, &second}) {
        auto synth = new_synth();
        MidiSource source(*parse_midi(bytes, kRate), *synth, false);
        size_t n = 0;
        *out = render(source, kRate, &n);
        EXPECT_EQ(n, size_t(kRate * 6 / 10));  // a single play ends with the song
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(rms(first, 0, kRate * 45 / 1000), 0.0);     // silence before the note
    EXPECT_GT(rms(first, kRate / 10, kRate / 4), 100.0);  // the note sounds
    EXPECT_EQ(rms(first, kRate * 6 / 10, kRate), 0.0);    // nothing after the end
}

TEST(MidiRender, ALoopingSongStartsAgainAt16MsAndNeverEnds) {
    auto synth = new_synth();
    // A note from 50 ms to 250 ms of a 1 s song, three times over.
    MidiSource source(*parse_midi(one_note_song(200, 1000), kRate), *synth, true);
    size_t n = 0;
    const auto out = render(source, kRate * 3, &n);
    EXPECT_EQ(n, size_t(kRate * 3));
    const size_t note = kRate * 50 / 1000;
    const double first = rms(out, note, note + kRate / 10);
    EXPECT_GT(first, 100.0);
    EXPECT_LT(rms(out, kRate * 6 / 10, kRate * 9 / 10), first / 20);  // quiet after the note
    // The loop goes back to 16 ms, so the note plays again 984 ms later.
    const size_t again = kRate - kRate * 16 / 1000;
    EXPECT_GT(rms(out, note + again, note + again + kRate / 10), first / 2);
    EXPECT_GT(rms(out, note + 2 * again, note + 2 * again + kRate / 10), first / 2);
    EXPECT_LT(rms(out, again, note + again - 100), first / 20);  // silent up to it
}

TEST(MidiRender, TheStreamReportsItsEndOnceTheMixerHasPlayedIt) {
    auto synth = new_synth();
    auto source =
        std::make_unique<MidiSource>(*parse_midi(one_note_song(100, 500), kRate), *synth, false);
    MediaStream stream(std::move(source), MixerLine::synthesizer, 7);
    stream.prime();
    Mixer mixer;
    mixer.add(stream.voice());
    std::vector<int16_t> out(2048 * 2);
    size_t played = 0;
    // The stream's end lies at 500 ms of output; refills follow the cursor.
    while (!stream.end_played()) {
        ASSERT_LT(played, size_t(kRate));
        mixer.mix(out.data(), 1024);
        played += 1024;
        stream.refill();
    }
    EXPECT_GE(played, size_t(kRate / 2));
    EXPECT_LT(played, size_t(kRate / 2) + 1024);
}

TEST(MixerLines, EachLineScalesOnlyItsVoicesAndTheMasterScalesAll) {
    auto make = [](MixerLine line, int16_t value) {
        auto v = std::make_unique<Voice>(PcmLayout{}, 4096 * 4, true, line);
        auto* s = reinterpret_cast<int16_t*>(v->bytes());
        for (int i = 0; i < 4096 * 2; ++i) s[i] = value;
        return v;
    };
    Mixer mixer;
    auto wave = make(MixerLine::wave, 1000);
    auto synth = make(MixerLine::synthesizer, 100);
    auto cd = make(MixerLine::cd, 10);
    for (auto* v : {wave.get(), synth.get(), cd.get()}) mixer.add(*v);
    auto first = [&] {
        int16_t out[8];
        mixer.mix(out, 4);
        return out[0];
    };
    EXPECT_EQ(first(), 1110);  // full lines leave samples exact
    mixer.set_line(MixerLine::synthesizer, {65535, true});
    EXPECT_EQ(first(), 1010);
    mixer.set_line(MixerLine::wave, {32768, false});
    EXPECT_EQ(first(), 510);
    mixer.set_line(MixerLine::master, {0, false});
    EXPECT_EQ(first(), 0);
    mixer.set_line(MixerLine::master, {65535, false});
    mixer.set_line(MixerLine::cd, {0, false});
    EXPECT_EQ(first(), 500);
    // Volumes above the range store the top of it.
    mixer.set_line(MixerLine::cd, {100000, false});
    EXPECT_EQ(mixer.line(MixerLine::cd).volume, 65535u);
}

}  // namespace
}  // namespace tarv
