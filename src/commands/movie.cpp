// Command group 1291, 1296-1300: movies. A movie plays inside the game
// picture (the movie layer above the sprites) with its sound in the mixer;
// the script keeps running and polls moviestate until the movie ends.
#include "commands/command_table.h"
#include "runtime/engine.h"
#include "files/data_file.h"
#include "screen/sprites.h"
#include "runtime/diagnostics.h"
#include "runtime/input.h"
#include "runtime/window.h"
#include "vm/args.h"
#include "vm/command_args.h"

namespace tarv {
namespace {

// The game screen as the movie's placement sees it. The window shows the
// game picture scaled to fill the display, so in full screen the display
// is the game screen's own size and a centred movie is centred on both.
MovieScreen movie_screen(Engine& e) {
    MovieScreen s;
    if (e.screen.screen) {
        s.game_width = e.screen.screen->image.width;
        s.game_height = e.screen.screen->image.height;
    }
    s.full_screen = e.shell.settings.window_mode == 1;
    s.display_width = s.game_width;
    s.display_height = s.game_height;
    return s;
}

// The sound output the movie's sound goes to, opened on first use; null
// when there is none (the movie then plays silent, quietly).
SoundState* movie_output(Engine& e) {
    if (e.sound.device_state() == 0) e.sound.init_device(e.platform);
    return e.sound.device_state() == 1 ? &e.sound : nullptr;
}

// Arguments: name, x, y, width, height, volume. The name is used as it is
// when that file exists, else under the data-folder prefix; without either
// nothing happens. Movies are always loose files. The game is told nothing
// of a movie that cannot play (moviestate answers -1); standard error is.
void cmd_movieplay(Engine& e, ScriptContext&, CommandArgs& a) {
    const auto& name = a.text(0);
    if (!name) return;
    const LooseFile file = open_loose_file(e.files, *name);
    if (!file) {
        report_file(e, "cannot find the movie file", *name, "nothing plays");
        return;
    }
    // The picture of a movie still open goes with it.
    if (e.movie.open()) mark_screen_dirty(e.screen);
    const MovieRequest request{a.integer(1), a.integer(2), a.integer(3), a.integer(4)};
    e.movie.play(file.fd(), request, movie_screen(e), a.integer(5), movie_output(e),
                 e.platform.now_ms(), e.platform.virtual_clock());
    if (!e.movie.open()) {
        report_file(e, "cannot decode the movie file", *name,
                    "neither its picture nor its sound can be decoded; nothing plays");
    }
}

void cmd_moviemode(Engine& e, ScriptContext& ctx, CommandArgs&) {
    push_int(e.vm, ctx, e.shell.settings.movie_mode);
}

void cmd_moviestate(Engine& e, ScriptContext& ctx, CommandArgs&) {
    const int state = e.movie.state(e.platform.now_ms());
    poll_mouse_buttons(e.shell.input, e.platform);
    push_int(e.vm, ctx, state);
}

// Whether or not a movie was open: the mouse buttons are read again, the
// waiting window messages handled, and after 100 ms the whole screen is
// marked for redrawing.
void cmd_moviestop(Engine& e, ScriptContext&, CommandArgs&) {
    e.movie.stop();
    poll_mouse_buttons(e.shell.input, e.platform);
    pump_messages(e);
    e.platform.sleep_until_ms(e.platform.now_ms() + 100);
    mark_screen_dirty(e.screen);
}

// Arguments: from, to (frame numbers; negative: the first or the last).
void cmd_movieseek(Engine& e, ScriptContext&, CommandArgs& a) {
    e.movie.seek(a.integer(0), a.integer(1), e.platform.now_ms());
}

void cmd_movievol(Engine& e, ScriptContext&, CommandArgs& a) {
    e.movie.set_volume(a.integer(0));
}

constexpr CommandBinding kBindings[] = {
    {1291, cmd_movieplay}, {1296, cmd_moviemode}, {1297, cmd_moviestate},
    {1298, cmd_moviestop}, {1299, cmd_movieseek}, {1300, cmd_movievol},
};

}  // namespace

std::span<const CommandBinding> movie_commands() {
    return kBindings;
}

}  // namespace tarv
