// Command group 1280-1295: sampled sound (the numbered channels, the
// one-shot WAVE, raw samples), MIDI, CD audio and the mixer lines. Movies
// have their own group (movie/movie_commands.cpp).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "common/error_log.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "files/data_file.h"
#include "files/patch_folders.h"
#include "runtime/diagnostics.h"
#include "runtime/error_log.h"
#include "runtime/game_data.h"
#include "runtime/window.h"
#include "sound/cd_player.h"
#include "sound/midi_player.h"
#include "sound/mixer_lines.h"
#include "sound/sound_error.h"
#include "vm/args.h"
#include "vm/command_args.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {
namespace {

// The sound error box: the text, then the failure's name, at most 255 bytes.
void show_sound_error(Engine& e, std::string_view text, SoundError error) {
    std::string message(text);
    message += sound_error_name(error);
    if (message.size() > 255) message.resize(255);
    show_message(e, message, "");
}

// Opens the output on first use; a device that cannot open is reported
// once and leaves sound off.
bool sound_ready(Engine& e) {
    SoundState& s = e.sound;
    if (s.device_state() == 0 && !s.init_device(e.platform)) {
        show_sound_error(e, sjis("DirectSound初期化エラー(1)\nサウンドカードが見つかりません"),
                         SoundError::no_driver);
    }
    return s.device_state() == 1;
}

// A channel of the data file `name` (none: a channel without sound). Ogg
// data that cannot be opened is reported and dropped; WAVE data that cannot
// play is reported here, once for the file, not at each play.
std::unique_ptr<SoundChannel> create_channel(Engine& e, const std::string* name, int32_t gain) {
    std::vector<uint8_t> data;
    if (name && read_game_data(e, *name, data) <= 0) data.clear();
    const bool read = !data.empty();
    auto channel = make_channel(name ? *name : std::string(), std::move(data), gain);
    if (read && channel->kind != ChannelKind::ogg) {
        const std::string problem = wave_problem(channel->wave);
        if (!problem.empty()) report_file(e, "cannot decode the WAVE file", *name, problem);
    }
    if (const int code = open_ogg(*channel, &e.error_log); code != 0) {
        show_message(e,
                     sjis("Oggデータに異常がありました\n(") + channel->name +
                         sjis(":エラーコード") + std::to_string(code) + ")",
                     sjis("soundエラー"));
    }
    return channel;
}

void play_channel(Engine& e, SoundChannel& c, int32_t priority, int32_t volume, int32_t pan,
                  int32_t mode) {
    if (mode != 2 && !sound_ready(e)) return;
    const SoundError error = e.sound.play(c, priority, volume, pan, mode, int64_t(engine_time(e)));
    if (error != SoundError::none) {
        show_sound_error(e, c.kind == ChannelKind::ogg ? "buffer(1) " : "buffer(2) ", error);
    }
}

void push_untyped_zero(Engine& e, ScriptContext& ctx) {
    Value* v = pool_alloc(e.vm);
    if (v) {
        v->type = VT_NONE;
        v->i = 0;
    }
    push(ctx, v);
}

// --- sampled sound ---------------------------------------------------------------

// Arguments: name, priority, volume, pan, mode.
void cmd_wavplay(Engine& e, ScriptContext&, CommandArgs& a) {
    const int32_t type = a.type(0);
    if (type != VT_NONE && type != VT_STRING) {
        show_message(e, sjis("ファイル名が異常です"), sjis("ＷＡＶＥ再生"));
        return;
    }
    e.sound.replace_one_shot(nullptr);
    if (type == VT_NONE) return;
    const auto name = value_text(e.vm, a.value(0));
    if (!name) return;
    const std::string text(*name);
    e.sound.replace_one_shot(create_channel(e, &text, 1));
    play_channel(e, *e.sound.one_shot(), a.integer(1), a.integer(2), a.integer(3), a.integer(4));
}

// Arguments: name, gain.
void cmd_sndopen(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    if (e.sound.free_channel() < 0) {
        show_message(e, sjis("これ以上作成できません"), sjis("サウンドバッファの作成"));
        push_untyped_zero(e, ctx);
        return;
    }
    const auto& name = a.text(0);
    push_int(e.vm, ctx,
             e.sound.add_channel(create_channel(e, name ? &*name : nullptr, a.integer(1))));
}

// Arguments: channel, priority, volume, pan, mode.
void cmd_sndplay(Engine& e, ScriptContext&, CommandArgs& a) {
    if (SoundChannel* c = e.sound.channel(a.integer(0))) {
        play_channel(e, *c, a.integer(1), a.integer(2), a.integer(3), a.integer(4));
    }
}

void cmd_sndstop(Engine& e, ScriptContext&, CommandArgs& a) {
    if (SoundChannel* c = e.sound.channel(a.integer(0))) e.sound.stop(*c);
}

void cmd_sndclose(Engine& e, ScriptContext&, CommandArgs& a) {
    e.sound.close_channel(a.integer(0));
}

void cmd_sndnone(Engine& e, ScriptContext& ctx, CommandArgs&) {
    push_int(e.vm, ctx, -1);
}

void cmd_wavtime(Engine& e, ScriptContext& ctx, CommandArgs&) {
    const SoundChannel* c = e.sound.one_shot();
    push_int(e.vm, ctx, c ? int32_t(remaining_ms(*c, int64_t(engine_time(e)))) : 0);
}

// Arguments: priority, volume, pan, loop, samples (the low 16 bits of each
// element, in element order).
void cmd_rawplay(Engine& e, ScriptContext&, CommandArgs& a) {
    VarBody* body = a.body(4);
    if (!body) return;
    std::vector<uint8_t> bytes(body->slots.size() * 2);
    for (size_t k = 0; k < body->slots.size(); ++k) {
        const Value* v = body->slots[k];
        const uint16_t s = uint16_t(v ? v->i : 0);
        bytes[2 * k] = uint8_t(s);
        bytes[2 * k + 1] = uint8_t(s >> 8);
    }
    if (!sound_ready(e)) return;
    e.sound.play_raw(bytes.data(), bytes.size(), a.integer(1), a.integer(2), a.integer(3) != 0);
}

void cmd_sndtime(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const SoundChannel* c = e.sound.channel(a.integer(0));
    push_int(e.vm, ctx, c ? int32_t(remaining_ms(*c, int64_t(engine_time(e)))) : 0);
}

// --- MIDI, CD audio, the mixer lines ---------------------------------------------

// The file a data path names: in the game folder, else under the
// data-folder prefix (MIDI files are always loose files).
std::optional<std::filesystem::path> loose_file_path(Engine& e, const std::string& path) {
    FilesState& f = e.files;
    std::error_code ec;
    for (const std::string& p : {path, get_data_folder_prefix(f) + path}) {
        auto hit = resolve_game_file(f, p);
        if (hit && std::filesystem::is_regular_file(*hit, ec)) return hit;
    }
    return std::nullopt;
}

// Arguments: name, repeat.
// A play that was tried and failed: MIDI is now off.
void report_midi_failure(Engine& e, const MidiPlay& play, std::string_view file_sjis) {
    if (play.failure.empty()) return;
    report_file(e, "cannot play the MIDI file", file_sjis,
                play.failure + "; MIDI is off until midenable 1");
}

void cmd_midplay(Engine& e, ScriptContext&, CommandArgs& a) {
    const auto& name = a.text(0);
    const int32_t repeat = a.integer(1);
    SoundState& s = e.sound;
    if (s.midi_marker != 0) midi_stop(s);
    if (!name) return;
    const std::string file = *name + ".mid";
    const auto path = loose_file_path(e, file);
    if (!path) {
        // The game is told nothing and goes on without music.
        report_file(e, "cannot find the MIDI file", file, "nothing plays");
        return;
    }
    s.midi_marker = 0;
    report_midi_failure(
        e, midi_play(s, e.platform, e.error_log, *path, repeat, e.shell.settings.midi_enable),
        file);
    s.midi_marker = repeat + 1;
}

void cmd_midstop(Engine& e, ScriptContext&, CommandArgs&) {
    midi_stop(e.sound);
    e.sound.midi_marker = 0;
}

// Argument: on. 0 stops MIDI and turns it off; 1 turns it on and resumes
// the last song when it was off; other values only read the flag.
void cmd_midenable(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    int32_t& flag = e.shell.settings.midi_enable;
    const int32_t on = a.integer(0);
    if (on == 0) {
        if (flag == 1) midi_stop(e.sound);
        flag = 0;
    } else if (on == 1 && flag != 1) {
        flag = 1;
        report_midi_failure(e, midi_resume(e.sound, e.platform, e.error_log, flag),
                            sjis_from_utf8(e.sound.midi.last_path.filename().string()));
    }
    push_int(e.vm, ctx, flag);
}

// Arguments: track, repeat.
void cmd_cdplay(Engine& e, ScriptContext&, CommandArgs& a) {
    cd_play(e.sound, e.platform, e.files, a.integer(0), a.integer(1));
}

void cmd_cdstop(Engine& e, ScriptContext&, CommandArgs&) {
    cd_stop(e.sound);
}

// Arguments: line, value.
void cmd_mixervol(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    push_int(e.vm, ctx, mixer_volume(e.sound.mixer, a.integer(0), a.integer(1)));
}

constexpr CommandBinding kBindings[] = {
    {1280, cmd_midplay},  {1281, cmd_midstop}, {1282, cmd_wavplay},  {1283, cmd_sndopen},
    {1284, cmd_sndplay},  {1285, cmd_sndstop}, {1286, cmd_sndclose}, {1287, cmd_midenable},
    {1288, cmd_sndnone},  {1289, cmd_cdplay},  {1290, cmd_cdstop},   {1292, cmd_wavtime},
    {1293, cmd_mixervol}, {1294, cmd_rawplay}, {1295, cmd_sndtime},
};

}  // namespace

std::span<const CommandBinding> sound_commands() {
    return kBindings;
}

}  // namespace tarv
