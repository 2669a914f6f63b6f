#include "sound/midi_player.h"

#include <fstream>
#include <iterator>

#include "common/error_log.h"
#include "common/sjis.h"
#include "sound/midi_source.h"
#include "sound/sound_state.h"

namespace tarv {
namespace {

std::optional<MidiSong> read_song(const std::filesystem::path& path, std::string& problem) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        problem = "it cannot be read";
        return std::nullopt;
    }
    if (size > kMaxMidiFileBytes) {
        problem = "larger than 16 MiB";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "it cannot be read";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    return parse_midi(bytes, Mixer::kRate, &problem);
}

// A new synthesizer for a play, made while the last one still holds the
// SoundFont so that its samples are shared rather than read again. A
// SoundFont that cannot be loaded is logged once and MIDI stays unable to
// open for the run.
MidiSynth* fresh_synth(MidiState& m, ErrorLog& log, std::string& problem) {
    if (m.synth_failed) {
        problem = "no SoundFont could be loaded";
        return nullptr;
    }
    auto synth = MidiSynth::open(find_soundfont(m.soundfont), problem);
    if (!synth) {
        m.synth_failed = true;
        m.synth.reset();
        write_error_log(log, "MIDI", sjis_from_utf8(problem));
        return nullptr;
    }
    m.synth = std::move(synth);
    return m.synth.get();
}

}  // namespace

MidiPlay midi_play(SoundState& sound, Platform& platform, ErrorLog& log,
                   const std::filesystem::path& path, int32_t repeat, int32_t& enable) {
    MidiState& m = sound.midi;
    std::error_code ec;
    m.last_path = std::filesystem::absolute(path, ec);
    if (ec) m.last_path = path;
    if (enable == 0) return {};
    m.repeat = repeat;
    midi_stop(sound);  // one sequencer at a time
    // Opening: the song must be a MIDI file and the synthesizer must load.
    MidiPlay failed;
    std::optional<MidiSong> song = read_song(m.last_path, failed.failure);
    MidiSynth* synth = song ? fresh_synth(m, log, failed.failure) : nullptr;
    if (!synth) {
        enable = 0;
        return failed;
    }
    // Playing needs the audio output.
    if (!sound.open_output(platform)) {
        sound.midi_marker = 0;
        enable = 0;
        failed.failure = "no audio output";
        return failed;
    }
    const uint32_t id = sound.next_device_id();
    m.stream = std::make_unique<MediaStream>(
        std::make_unique<MidiSource>(std::move(*song), *synth, repeat == 1), MixerLine::synthesizer,
        id);
    m.device = id;
    sound.start_stream(*m.stream);
    return {id, {}};
}

void midi_stop(SoundState& sound) {
    MidiState& m = sound.midi;
    if (m.device == 0) return;
    if (m.stream) sound.stop_stream(*m.stream);
    m.stream.reset();
    m.device = 0;
}

MidiPlay midi_resume(SoundState& sound, Platform& platform, ErrorLog& log, int32_t& enable) {
    if (sound.midi_marker == 0) return {};
    return midi_play(sound, platform, log, sound.midi.last_path, sound.midi.repeat, enable);
}

void midi_notify(SoundState& sound, uint32_t device, bool successful) {
    MidiState& m = sound.midi;
    if (device == 0 || device != m.device) return;
    // A looping song has already gone back to 16 ms inside its stream, so
    // only a finished single play (or a failure) is left to handle.
    if (successful && m.repeat == 1) return;
    midi_stop(sound);
}

}  // namespace tarv
