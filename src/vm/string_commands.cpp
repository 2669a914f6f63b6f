// Command group 128-170: arithmetic functions, random numbers, string
// slicing and searching, typed characters, the input method, colour packing
// and the text font.
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/sjis.h"
#include "engine.h"
#include "screen/font_dialog.h"
#include "screen/font_select.h"
#include "vm/args.h"
#include "vm/command_table.h"
#include "vm/strings_ops.h"
#include "vm/value.h"
#include "vm/var_store.h"
#include "vm/variables.h"

namespace tarv {
namespace {

constexpr double kPiSingle = 3.1415927410125732;

// Passes the UTF-8 message through sjis before handing it to script_fatal.
void fatal(Engine& e, ScriptContext& ctx, const char* utf8, const char* place) {
    script_fatal(e, ctx, sjis(utf8), place);
}

// Pops a string argument (following references); the text up to its first
// zero byte, or none after reporting `message` at `place`.
std::optional<std::string> pop_text(Engine& e, ScriptContext& ctx, const char* message,
                                    const char* place) {
    // The text is copied out before release_value, so the result never depends on the value after
    // it is released.
    Value* v = ngetvar(e, ctx);
    std::optional<std::string> text;
    if (v && v->type == VT_STRING) text = std::string(string_text(e, v));
    release_value(e, v);
    // On failure the error is reported and nullopt returned, so callers push nothing.
    if (!text) fatal(e, ctx, message, place);
    return text;
}

// --- arithmetic ------------------------------------------------------------

void cmd_abs(Engine& e, ScriptContext& ctx) {
    Value* v = ngetvar(e, ctx);
    if (v && v->type == VT_INT) {
        // The negation is done in unsigned arithmetic to avoid signed overflow: -5 gives 5, and
        // INT32_MIN wraps back to -2147483648.
        push_int(e, ctx, int32_t(v->i < 0 ? 0u - uint32_t(v->i) : uint32_t(v->i)));
    } else if (v && v->type == VT_REAL) {
        push_real(e, ctx, std::fabs(v->f));
    } else {
        fatal(e, ctx, "引数が数値ではありません", "abs");
    }
    release_value(e, v);
}

void cmd_sgn(Engine& e, ScriptContext& ctx) {
    Value* v = ngetvar(e, ctx);
    if (v && v->type == VT_INT) {
        // The result keeps the argument's type: an integer gives 1, -1 or 0.
        push_int(e, ctx, v->i > 0 ? 1 : v->i < 0 ? -1 : 0);
    } else if (v && v->type == VT_REAL) {
        // A real gives 1.0, -1.0 or 0.0, and NaN falls through both tests to 0.0.
        push_real(e, ctx, v->f > 0 ? 1.0f : v->f < 0 ? -1.0f : 0.0f);
    } else {
        fatal(e, ctx, "引数が数値ではありません", "sgn");
    }
    release_value(e, v);
}

// Reads the argument as a real, rounds it with F and converts it through truncate_to_int32, so
// values outside int32 become INT32_MIN.
template <double (*F)(double)>
void cmd_integer_of_real(Engine& e, ScriptContext& ctx) {
    push_int(e, ctx, truncate_to_int32(F(double(ngetreal(e, ctx)))));
}
// Rounds halves upward: 2.5 gives 3 and -2.5 gives floor(-2.0), which is -2.
double iround(double x) {
    return std::floor(x + 0.5);
}
double do_ceil(double x) {
    return std::ceil(x);
}
double do_floor(double x) {
    return std::floor(x);
}

template <double (*F)(double)>
void cmd_real_function(Engine& e, ScriptContext& ctx) {
    push_real(e, ctx, float(F(double(ngetreal(e, ctx)))));
}
double do_sqrt(double x) {
    return std::sqrt(x);
}
double do_sin(double x) {
    return std::sin(x);
}
double do_cos(double x) {
    return std::cos(x);
}
double do_tan(double x) {
    return std::tan(x);
}
double do_asin(double x) {
    return std::asin(x);
}
double do_acos(double x) {
    return std::acos(x);
}
double do_atan(double x) {
    return std::atan(x);
}
double do_exp(double x) {
    return std::exp(x);
}
double do_log(double x) {
    return std::log(x);
}
double do_pimul(double x) {
    return x * kPiSingle;
}

void cmd_atan2(Engine& e, ScriptContext& ctx) {
    // The last script argument is popped first, so x is the second argument and y the first, as in
    // atan2(y, x).
    const double x = ngetreal(e, ctx);
    const double y = ngetreal(e, ctx);
    push_real(e, ctx, float(std::atan2(y, x)));
}

void cmd_pow(Engine& e, ScriptContext& ctx) {
    // The exponent b, the last argument, is popped before the base a.
    const double b = ngetreal(e, ctx);
    const double a = ngetreal(e, ctx);
    push_real(e, ctx, float(std::pow(a, b)));
}

void cmd_near(Engine& e, ScriptContext& ctx) {
    // Arguments pop in reverse, so the script order is x1, y1, x2, y2, dx, dy. The test is strict:
    // with x1 = 10, x2 = 13 and dx = 3, the check 3 < 3 fails and the result is 0.
    const int64_t dy = ngetint(e, ctx), dx = ngetint(e, ctx);
    const int64_t y2 = ngetint(e, ctx), x2 = ngetint(e, ctx);
    const int64_t y1 = ngetint(e, ctx), x1 = ngetint(e, ctx);
    push_int(e, ctx, std::llabs(x1 - x2) < dx && std::llabs(y1 - y2) < dy ? 1 : 0);
}

void cmd_rgb(Engine& e, ScriptContext& ctx) {
    // Blue pops first. rgb_pack clamps each channel into 0..255 before packing.
    const int32_t b = ngetint(e, ctx), g = ngetint(e, ctx), r = ngetint(e, ctx);
    push_int(e, ctx, rgb_pack(r, g, b));
}

// --- random numbers -----------------------------------------------------------

void cmd_srand(Engine& e, ScriptContext& ctx) {
    e.rng.seed(uint32_t(ngetint(e, ctx)));
}

// Scales the generator output by x / 32768: with r = 16384 and x = 2.0 the result is 1.0.
void cmd_frnd(Engine& e, ScriptContext& ctx) {
    const double x = ngetreal(e, ctx);
    const int r = e.rng.next();
    push_real(e, ctx, float(r * x * (1.0 / 32768)));
}

void cmd_rnd(Engine& e, ScriptContext& ctx) {
    Value* v = ngetvar(e, ctx);
    // A non-integer argument is released before the fatal report, and nothing is pushed.
    if (!v || v->type != VT_INT) {
        release_value(e, v);
        fatal(e, ctx, "引数が整数になっていません", "rnd");
        return;
    }
    const int32_t n = v->i;
    release_value(e, v);
    // A non-positive bound pushes 0 without drawing from the generator.
    if (n <= 0) {
        push_int(e, ctx, 0);
        return;
    }
    // The two draws are separate statements so r1 is always drawn first; inside one expression
    // their order would be unspecified. With r1 = 1, r2 = 5 and n = 10, the combined value 32773
    // gives 3.
    const int r1 = e.rng.next();
    const int r2 = e.rng.next();
    push_int(e, ctx, (r1 * 32768 + r2) % n);
}

// --- strings -----------------------------------------------------------------------

void cmd_asc(Engine& e, ScriptContext& ctx) {
    // The offset is the last argument, so it pops before the string.
    const int32_t i = ngetint(e, ctx);
    Value* v = ngetvar(e, ctx);
    if (!v || v->type != VT_STRING) {
        release_value(e, v);
        fatal(e, ctx, "引数が文字列になっていません", "asc");
        return;
    }
    // Offsets outside the stored bytes (the terminating zero included) read 0.
    const std::string& bytes = e.vm.pool.text(v);
    // Each byte is read as unsigned, so a Shift_JIS lead byte yields a value of 128 or more.
    const int32_t byte = i >= 0 && size_t(i) < bytes.size() ? uint8_t(bytes[size_t(i)]) : 0;
    release_value(e, v);
    push_int(e, ctx, byte);
}

void cmd_mid(Engine& e, ScriptContext& ctx) {
    // Pops the byte value, then the offset, then resolves the target variable slot for an in-place
    // write.
    const int32_t c = ngetint(e, ctx);
    const int32_t i = ngetint(e, ctx);
    SlotLoc loc = assign_slot(e, ctx);
    Value* target = loc ? *loc.slot : nullptr;
    if (!target || target->type != VT_STRING) {
        fatal(e, ctx, "書き込みデータが文字列でないです", "mid");
        return;
    }
    std::string& bytes = e.vm.pool.text(target);
    // The string's size counts its terminating zero; a write there would
    // unterminate the text, so it is dropped. Negative offsets are refused
    // like offsets past the end.
    if (i < 0 || int64_t(i) >= int64_t(bytes.size()) + 1) {
        fatal(e, ctx, "書き込み文字列の長さが足りません", "mid");
        return;
    }
    // Only the low byte of c is stored: 0x141 writes 0x41.
    if (size_t(i) < bytes.size()) bytes[size_t(i)] = char(c & 0xFF);
}

void cmd_strlen(Engine& e, ScriptContext& ctx) {
    // Counts bytes, so a double-byte character counts as 2.
    if (auto t = pop_text(e, ctx, "引数が文字列になっていません", "strlen")) {
        push_int(e, ctx, int32_t(t->size()));
    }
}

// lefts and rights share everything but the cut.
template <bool Left>
void cmd_slice(Engine& e, ScriptContext& ctx) {
    // The position argument is popped before the string it applies to.
    const char* place = Left ? "lefts" : "rights";
    Value* pos = ngetvar(e, ctx);
    Value* str = ngetvar(e, ctx);
    if (!str || str->type != VT_STRING) {
        release_value(e, pos);
        release_value(e, str);
        fatal(e, ctx, "書き込みデータが文字列でないです", place);
        return;
    }
    const std::string text(string_text(e, str));
    release_value(e, str);
    // An integer position cuts by count; a string position cuts at the first occurrence of that
    // pattern.
    if (pos && pos->type == VT_INT) {
        const int32_t n = pos->i;
        release_value(e, pos);
        push_string(e, ctx, Left ? lefts_count(text, n) : rights_count(text, n));
    } else if (pos && pos->type == VT_STRING) {
        const std::string pattern(string_text(e, pos));
        release_value(e, pos);
        const auto part = Left ? lefts_before(text, pattern) : rights_after(text, pattern);
        // When the pattern is absent, the integer 0 is pushed in place of a string.
        if (part)
            push_string(e, ctx, *part);
        else
            push_int(e, ctx, 0);
    } else {
        release_value(e, pos);
        fatal(e, ctx, "位置指定パラメータが異常です", place);
    }
}

void cmd_mids(Engine& e, ScriptContext& ctx) {
    // Pops length, then start, then the string; mids_bytes clips the range to the text.
    const int32_t length = ngetint(e, ctx);
    const int32_t start = ngetint(e, ctx);
    if (auto t = pop_text(e, ctx, "書き込みデータが文字列でないです", "mids")) {
        push_string(e, ctx, mids_bytes(*t, start, length));
    }
}

void cmd_strstr(Engine& e, ScriptContext& ctx) {
    Value* pattern = ngetvar(e, ctx);
    Value* text = ngetvar(e, ctx);
    // Both values are released on every path, including the type error.
    if (!pattern || !text || pattern->type != VT_STRING || text->type != VT_STRING) {
        release_value(e, pattern);
        release_value(e, text);
        fatal(e, ctx, "比較データが文字列でないです", "strstr");
        return;
    }
    // Pushes the byte offset of the first match, or -1 when there is none.
    const int32_t at = strstr_offset(string_text(e, text), string_text(e, pattern));
    release_value(e, pattern);
    release_value(e, text);
    push_int(e, ctx, at);
}

void cmd_chr(Engine& e, ScriptContext& ctx) {
    push_string(e, ctx, chr_bytes(ngetint(e, ctx)));
}

void cmd_arrfind(Engine& e, ScriptContext& ctx) {
    // Pops start, then the value to look for, then the array. When no array body is found nothing
    // is pushed, but the value is still released.
    const int32_t start = ngetint(e, ctx);
    Value* value = ngetvar(e, ctx);
    VarBody* body = ngetbody(e, ctx);
    if (body) push_int(e, ctx, array_find(e, *body, value, start));
    release_value(e, value);
}

// --- typed characters and the input method ----------------------------------------

void cmd_keyclear(Engine& e, ScriptContext&) {
    e.shell.input.typed.clear();
}

void cmd_inkey(Engine& e, ScriptContext& ctx) {
    // Pushes the next typed character taken from the shell's input queue.
    push_int(e, ctx, e.shell.input.typed.pop());
}

void cmd_imepos(Engine& e, ScriptContext& ctx) {
    const int32_t y = ngetint(e, ctx);
    const int32_t x = ngetint(e, ctx);
    // The text input rectangle is a 1×1 box at the given point; y pops before x.
    e.platform.set_text_input_rect(Rect{x, y, 1, 1});
}

void cmd_imeon(Engine& e, ScriptContext&) {
    // The ime_open flag keeps start and stop calls paired, so a repeated imeon or imeoff does
    // nothing.
    if (e.text.ime_open) return;
    e.platform.start_text_input();
    e.text.ime_open = true;
}

void cmd_imeoff(Engine& e, ScriptContext&) {
    if (!e.text.ime_open) return;
    e.platform.stop_text_input();
    e.text.ime_open = false;
}

// --- unused ids: their arguments are taken and dropped --------------------------------

template <int N, bool PushZero>
void cmd_discard(Engine& e, ScriptContext& ctx) {
    // Each of the N arguments is popped as an integer and dropped; PushZero adds a 0 result for
    // ids used as functions.
    for (int i = 0; i < N; ++i) ngetint(e, ctx);
    if (PushZero) push_int(e, ctx, 0);
}

// --- the text font ---------------------------------------------------------------------

// Headless runs confirm the dialog as it stands: the current font stays.
void cmd_fontdialog(Engine& e, ScriptContext&) {
    run_font_dialog(e);
}

void cmd_autofontsel(Engine& e, ScriptContext& ctx) {
    if (auto name = pop_text(e, ctx, "引数が文字列になっていません", "autofontsel")) {
        // Pushes select_font's integer result for the named font.
        push_int(e, ctx, select_font(e, *name));
    }
}

void cmd_fontname(Engine& e, ScriptContext& ctx) {
    push_string(e, ctx, e.shell.settings.default_font);
}

void cmd_textopt(Engine& e, ScriptContext& ctx) {
    const int32_t value = ngetint(e, ctx);
    const int32_t k = ngetint(e, ctx);
    // An option index outside the options array is ignored, yet the value is still pushed as the
    // result.
    if (k >= 0 && k < int32_t(e.text.options.size())) e.text.options[size_t(k)] = value;
    push_int(e, ctx, value);
}

// Each entry binds a command id to its name and handler; ids run from 128 to 170, each listed
// once, in order.
constexpr CommandEntry kStringCommands[] = {
    {128, "abs", cmd_abs},
    {129, "sgn", cmd_sgn},
    {130, "ceil", cmd_integer_of_real<do_ceil>},
    {131, "floor", cmd_integer_of_real<do_floor>},
    {132, "iround", cmd_integer_of_real<iround>},
    {133, "sqrt", cmd_real_function<do_sqrt>},
    {134, "sin", cmd_real_function<do_sin>},
    {135, "cos", cmd_real_function<do_cos>},
    {136, "tan", cmd_real_function<do_tan>},
    {137, "asin", cmd_real_function<do_asin>},
    {138, "acos", cmd_real_function<do_acos>},
    {139, "atan", cmd_real_function<do_atan>},
    {140, "atan2", cmd_atan2},
    {141, "exp", cmd_real_function<do_exp>},
    {142, "log", cmd_real_function<do_log>},
    {143, "pimul", cmd_real_function<do_pimul>},
    {144, "srand", cmd_srand},
    {145, "frnd", cmd_frnd},
    {146, "rnd", cmd_rnd},
    {147, "asc", cmd_asc},
    {148, "mid", cmd_mid},
    {149, "near", cmd_near},
    {150, "pow", cmd_pow},
    {151, "strlen", cmd_strlen},
    {152, "lefts", cmd_slice<true>},
    {153, "rights", cmd_slice<false>},
    {154, "keyclear", cmd_keyclear},
    {155, "inkey", cmd_inkey},
    {156, "chr", cmd_chr},
    {157, "imepos", cmd_imepos},
    {158, "imeoff", cmd_imeoff},
    {159, "rgb", cmd_rgb},
    {160, "cmd160", cmd_discard<3, true>},
    {161, "cmd161", cmd_discard<6, false>},
    {162, "cmd162", cmd_discard<3, false>},
    {163, "fontdialog", cmd_fontdialog},
    {164, "strstr", cmd_strstr},
    {165, "arrfind", cmd_arrfind},
    {166, "mids", cmd_mids},
    {167, "autofontsel", cmd_autofontsel},
    {168, "imeon", cmd_imeon},
    {169, "fontname", cmd_fontname},
    {170, "textopt", cmd_textopt},
};

}  // namespace

std::span<const CommandEntry> string_commands() {
    // Returns a view of the static table, which lives for the whole program.
    return kStringCommands;
}

}  // namespace tarv
