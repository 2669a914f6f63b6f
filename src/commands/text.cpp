// The frame commands that draw text: print (519) and print2 (541). Frame -2
// puts the text in the window title, frame -1 shows it in a box. The machine
// pops the arguments; a text argument that is no string reads as none.
#include <optional>
#include <string>

#include "commands/command_table.h"
#include "common/sjis.h"
#include "gfx/touch.h"
#include "runtime/engine.h"
#include "runtime/error_log.h"
#include "runtime/text_out.h"
#include "runtime/window.h"
#include "screen/frame_slots.h"
#include "screen/text_draw.h"
#include "vm/args.h"
#include "vm/command_args.h"

namespace tarv {
namespace {

constexpr size_t kTitleMax = 1023;

// Frames -2 and -1; true when the frame number was one of them.
bool special_frame(Engine& engine, ScriptContext& ctx, int32_t frame, const std::string& text,
                   bool via_script_error) {
    if (frame == -2) {
        set_window_title(engine, std::string_view(text).substr(0, kTitleMax));
        return true;
    }
    if (frame == -1) {
        if (via_script_error)
            script_error(engine.vm, ctx, text, sjis("情報"));
        else
            show_message(engine, text, sjis("情報"));
        return true;
    }
    return false;
}

// Arguments: frame, x, y, pitch, size, colour, style selector, text.
void cmd_print(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t number = a.integer(0);
    const int32_t x = a.integer(1);
    const int32_t y = a.integer(2);
    const int32_t pitch = a.integer(3);
    const int32_t size = a.integer(4);
    const int32_t colour = a.integer(5);
    const int32_t selector = a.integer(6);
    const std::optional<std::string>& text = a.text(7);
    if (!text) return;
    if (special_frame(engine, ctx, number, *text, false)) return;
    Frame* frame = ready_frame(engine.screen_view, ctx, number, "print");
    if (!frame) return;
    const PrintStyle style = print_style(selector);
    if (x < 0 || y < 0) return;  // nothing is drawn, so the fonts need not open
    TouchReport touched;
    draw_text(text_tools(engine.screen_view), *frame, x, y, uint32_t(colour), uint32_t(style.p4),
              style.background, pitch, size, style.renderer, *text, &touched);
    mark_touched(*frame, touched);
    hook_drawn_text(engine, number, x, y, pitch, size, *text);
}

// Arguments: frame, x, y, pitch, size, colour, second colour, background,
// renderer, text. Frame -1 and -2 still wait for a frame of that number.
void cmd_print2(Engine& engine, ScriptContext& ctx, CommandArgs& a) {
    const int32_t number = a.integer(0);
    const int32_t x = a.integer(1);
    const int32_t y = a.integer(2);
    const int32_t pitch = a.integer(3);
    const int32_t size = a.integer(4);
    const int32_t colour = a.integer(5);
    const int32_t p4 = a.integer(6);
    const int32_t background = a.integer(7);
    const int32_t renderer = a.integer(8);
    const std::optional<std::string>& text = a.text(9);
    if (Frame* f = engine.frames.at(number)) wait_frame_idle(engine.screen_view, *f);
    if (!text) return;
    if (special_frame(engine, ctx, number, *text, true)) return;
    Frame* frame = validate_frame(engine.screen_view, ctx, number, "print2");
    if (!frame) return;
    if (x < 0 || y < 0) return;  // nothing is drawn, so the fonts need not open
    TouchReport touched;
    draw_text(text_tools(engine.screen_view), *frame, x, y, uint32_t(colour), uint32_t(p4),
              background, pitch, size, renderer, *text, &touched);
    mark_touched(*frame, touched);
    hook_drawn_text(engine, number, x, y, pitch, size, *text);
}

constexpr CommandBinding kTextCommands[] = {
    {519, cmd_print},
    {541, cmd_print2},
};

}  // namespace

std::span<const CommandBinding> text_commands() {
    return kTextCommands;
}

}  // namespace tarv
