// Command group 128-170: arithmetic functions, random numbers, string
// slicing and searching, typed characters, the input method, colour packing
// and the text font. The machine pops every argument (see the command rows);
// a value argument is released early where a result is to take its cell.
#include <cmath>
#include <cstdlib>
#include <string>

#include "commands/command_table.h"
#include "common/sjis.h"
#include "common/text_encoding.h"
#include "runtime/engine.h"
#include "screen/font_dialog.h"
#include "screen/font_select.h"
#include "vm/args.h"
#include "vm/command_args.h"
#include "vm/strings_ops.h"
#include "vm/value.h"
#include "vm/var_store.h"
#include "vm/variables.h"

namespace tarv {
namespace {

// Used by pimul, so that scaling by pi uses the single-precision pi value rather than the double
// one.
constexpr double kPiSingle = 3.1415927410125732;

// The message is given in UTF-8 and converted with sjis before the fatal error is raised.
void fatal(Engine& e, ScriptContext& ctx, const char* utf8, const char* place) {
    script_fatal(e.vm, ctx, sjis(utf8), place);
}

// The text of value argument k up to its first zero byte, or none after
// reporting `message` at `place`. The argument is released either way.
std::optional<std::string> text_arg(Engine& e, ScriptContext& ctx, CommandArgs& a, int k,
                                    const char* message, const char* place) {
    // Only a VT_STRING argument yields text. The argument is released before the error, so its
    // cell is freed on both paths.
    std::optional<std::string> text;
    if (a.type(k) == VT_STRING) text = std::string(string_text(e.vm, a.value(k)));
    a.release(k);
    if (!text) fatal(e, ctx, message, place);
    return text;
}

// --- arithmetic ------------------------------------------------------------

void cmd_abs(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // A missing or non-numeric value raises the fatal error, and nothing is pushed.
    const Value* v = a.value(0);
    if (v && v->type == VT_INT) {
        // The negation is done in unsigned arithmetic to avoid signed overflow. -5 gives 5, while
        // INT32_MIN wraps back to INT32_MIN.
        push_int(e.vm, ctx, int32_t(v->i < 0 ? 0u - uint32_t(v->i) : uint32_t(v->i)));
    } else if (v && v->type == VT_REAL) {
        push_real(e.vm, ctx, std::fabs(v->f));
    } else {
        fatal(e, ctx, "引数が数値ではありません", "abs");
    }
}

void cmd_sgn(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const Value* v = a.value(0);
    if (v && v->type == VT_INT) {
        push_int(e.vm, ctx, v->i > 0 ? 1 : v->i < 0 ? -1 : 0);
    } else if (v && v->type == VT_REAL) {
        // An integer argument gives an integer result and a real argument gives a real. A NaN
        // fails both tests and gives 0.0.
        push_real(e.vm, ctx, v->f > 0 ? 1.0f : v->f < 0 ? -1.0f : 0.0f);
    } else {
        fatal(e, ctx, "引数が数値ではありません", "sgn");
    }
}

template <double (*F)(double)>
void cmd_integer_of_real(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // The real argument is widened to double, and the result is truncated into an int32 by
    // truncate_to_int32.
    push_int(e.vm, ctx, truncate_to_int32(F(double(a.real(0)))));
}
double iround(double x) {
    // Halves round upward: 2.5 gives 3, and -2.5 gives -2.
    return std::floor(x + 0.5);
}
double do_ceil(double x) {
    return std::ceil(x);
}
double do_floor(double x) {
    return std::floor(x);
}

template <double (*F)(double)>
void cmd_real_function(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // The double result is narrowed back to float before it is pushed.
    push_real(e.vm, ctx, float(F(double(a.real(0)))));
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
    // For example, 2 gives 2 × kPiSingle, which is then narrowed to float by cmd_real_function.
    return x * kPiSingle;
}

// Arguments: y, x.
void cmd_atan2(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // The y argument comes first, as std::atan2 expects.
    const double y = a.real(0), x = a.real(1);
    push_real(e.vm, ctx, float(std::atan2(y, x)));
}

// Arguments: base, exponent.
void cmd_pow(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const double base = a.real(0), exponent = a.real(1);
    push_real(e.vm, ctx, float(std::pow(base, exponent)));
}

// Arguments: x1, y1, x2, y2, dx, dy.
void cmd_near(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // Differences are taken in int64, so INT32_MAX minus INT32_MIN cannot overflow.
    const int64_t x1 = a.integer(0), y1 = a.integer(1);
    const int64_t x2 = a.integer(2), y2 = a.integer(3);
    const int64_t dx = a.integer(4), dy = a.integer(5);
    // Both tests are strict. x1 = 10, x2 = 13, dx = 3 is not near, and the result is 0.
    push_int(e.vm, ctx, std::llabs(x1 - x2) < dx && std::llabs(y1 - y2) < dy ? 1 : 0);
}

void cmd_rgb(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    push_int(e.vm, ctx, rgb_pack(a.integer(0), a.integer(1), a.integer(2)));
}

// --- random numbers -----------------------------------------------------------

void cmd_srand(Engine& e, ScriptContext&, CommandArgs& a) {
    // A negative seed is converted to its uint32 bit pattern.
    e.rng.seed(uint32_t(a.integer(0)));
}

void cmd_frnd(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const double x = a.real(0);
    const int r = e.rng.next();
    // The draw is scaled by x / 32768. For example, r = 16384 with x = 10 gives 5.0.
    push_real(e.vm, ctx, float(r * x * (1.0 / 32768)));
}

void cmd_rnd(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // The type and value are read before release, because release frees the argument's cell.
    const bool is_int = a.type(0) == VT_INT;
    const int32_t n = is_int ? a.value(0)->i : 0;
    a.release(0);
    if (!is_int) {
        fatal(e, ctx, "引数が整数になっていません", "rnd");
        return;
    }
    // A count of zero or less pushes 0 without drawing any random numbers.
    if (n <= 0) {
        push_int(e.vm, ctx, 0);
        return;
    }
    const int r1 = e.rng.next();
    const int r2 = e.rng.next();
    // Each call draws twice. For example, r1 = 1, r2 = 2 and n = 10 give 32770 % 10 = 0.
    push_int(e.vm, ctx, (r1 * 32768 + r2) % n);
}

// --- strings -----------------------------------------------------------------------

// Arguments: text, offset.
void cmd_asc(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // The offset is read before the type check. A wrong type releases the text and raises the
    // fatal error.
    const int32_t i = a.integer(1);
    if (a.type(0) != VT_STRING) {
        a.release(0);
        fatal(e, ctx, "引数が文字列になっていません", "asc");
        return;
    }
    // Offsets outside the stored bytes (the terminating zero included) read 0.
    const std::string& bytes = e.vm.pool.text(a.value(0));
    const int32_t byte = i >= 0 && size_t(i) < bytes.size() ? uint8_t(bytes[size_t(i)]) : 0;
    a.release(0);
    push_int(e.vm, ctx, byte);
}

// Arguments: target string variable, offset, character code.
void cmd_mid(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // Arguments: target string variable, offset, character code. An empty slot and a non-string
    // value both raise the fatal error.
    const SlotLoc& loc = a.slot(0);
    const int32_t i = a.integer(1);
    const int32_t c = a.integer(2);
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
    // Only the low byte is written, so 0x141 stores 0x41. With a size of 4, offsets 0 to 3 are
    // written, 4 passes the check but writes nothing, and 5 is refused.
    if (size_t(i) < bytes.size()) bytes[size_t(i)] = char(c & 0xFF);
}

void cmd_strlen(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    if (auto t = text_arg(e, ctx, a, 0, "引数が文字列になっていません", "strlen")) {
        // The length is a byte count up to the first zero, so each byte of a multibyte character
        // counts once.
        push_int(e.vm, ctx, int32_t(t->size()));
    }
}

// lefts and rights share everything but the cut. Arguments: text, then a
// count or a pattern.
template <bool Left>
void cmd_slice(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const char* place = Left ? "lefts" : "rights";
    // On a type error both arguments are released before the fatal error.
    if (a.type(0) != VT_STRING) {
        a.release(1);
        a.release(0);
        fatal(e, ctx, "書き込みデータが文字列でないです", place);
        return;
    }
    // The text is copied into a std::string before release, since release may free the value it
    // was read from.
    const std::string text(string_text(e.vm, a.value(0)));
    a.release(0);
    const int32_t pos_type = a.type(1);
    // An integer is a count and a string is a pattern. When the pattern is not found, the integer
    // 0 is pushed in place of a string.
    if (pos_type == VT_INT) {
        const int32_t n = a.value(1)->i;
        a.release(1);
        push_string(e.vm, ctx, Left ? lefts_count(text, n) : rights_count(text, n));
    } else if (pos_type == VT_STRING) {
        const std::string pattern(string_text(e.vm, a.value(1)));
        a.release(1);
        const auto part = Left ? lefts_before(text, pattern) : rights_after(text, pattern);
        if (part)
            push_string(e.vm, ctx, *part);
        else
            push_int(e.vm, ctx, 0);
    } else {
        a.release(1);
        fatal(e, ctx, "位置指定パラメータが異常です", place);
    }
}

// Arguments: text, start, length.
void cmd_mids(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // Both integers are read before text_arg, which releases argument 0.
    const int32_t start = a.integer(1);
    const int32_t length = a.integer(2);
    if (auto t = text_arg(e, ctx, a, 0, "書き込みデータが文字列でないです", "mids")) {
        push_string(e.vm, ctx, mids_bytes(*t, start, length));
    }
}

// Arguments: text, pattern.
void cmd_strstr(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    if (a.type(1) != VT_STRING || a.type(0) != VT_STRING) {
        a.release(1);
        a.release(0);
        fatal(e, ctx, "比較データが文字列でないです", "strstr");
        return;
    }
    // The offset is computed while both values are still held, and only then are they released.
    const int32_t at = strstr_offset(string_text(e.vm, a.value(0)), string_text(e.vm, a.value(1)));
    a.release(1);
    a.release(0);
    push_int(e.vm, ctx, at);
}

void cmd_chr(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // A UTF-8 game's codes are code points (as inkey gives them there).
    const int32_t code = a.integer(0);
    // In a UTF-8 game, codes 0x80 to 0x10FFFF are encoded as UTF-8; for example, 0xE9 gives two
    // bytes. Codes of 0x7F and below, and every code in other encodings, go through chr_bytes.
    if (e.text.encoding == TextEncoding::utf8 && code > 0x7F && code <= 0x10FFFF)
        push_string(e.vm, ctx, utf8_of_code_point(uint32_t(code)));
    else
        push_string(e.vm, ctx, chr_bytes(code));
}

// Arguments: array, value, start.
void cmd_arrfind(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    // The array body is dereferenced without a check, and array_find's result is pushed.
    push_int(e.vm, ctx, array_find(e.vm, *a.body(0), a.value(1), a.integer(2)));
}

// --- typed characters and the input method ----------------------------------------

void cmd_keyclear(Engine& e, ScriptContext&, CommandArgs&) {
    // keyclear empties the typed-character queue that inkey pops from.
    e.shell.input.typed.clear();
}

void cmd_inkey(Engine& e, ScriptContext& ctx, CommandArgs&) {
    push_int(e.vm, ctx, e.shell.input.typed.pop());
}

// Arguments: x, y.
void cmd_imepos(Engine& e, ScriptContext&, CommandArgs& a) {
    // The input-method rectangle is a 1×1 box at x, y.
    e.platform.set_text_input_rect(Rect{a.integer(0), a.integer(1), 1, 1});
}

void cmd_imeon(Engine& e, ScriptContext&, CommandArgs&) {
    // ime_open keeps repeated imeon calls from restarting text input; imeoff checks it the same
    // way.
    if (e.text.ime_open) return;
    e.platform.start_text_input();
    e.text.ime_open = true;
}

void cmd_imeoff(Engine& e, ScriptContext&, CommandArgs&) {
    if (!e.text.ime_open) return;
    e.platform.stop_text_input();
    e.text.ime_open = false;
}

// --- unused ids: their arguments are taken and dropped --------------------------------

template <bool PushZero>
void cmd_discard(Engine& e, ScriptContext& ctx, CommandArgs&) {
    // Id 160 pushes 0, while 161 and 162 push nothing.
    if (PushZero) push_int(e.vm, ctx, 0);
}

// --- the text font ---------------------------------------------------------------------

// Headless runs confirm the dialog as it stands: the current font stays.
void cmd_fontdialog(Engine& e, ScriptContext&, CommandArgs&) {
    run_font_dialog(e.screen_view);
}

void cmd_autofontsel(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    if (auto name = text_arg(e, ctx, a, 0, "引数が文字列になっていません", "autofontsel")) {
        // The name goes through text_arg, so a non-string name raises the fatal error and pushes
        // nothing.
        push_int(e.vm, ctx, select_font(e.screen_view, *name));
    }
}

void cmd_fontname(Engine& e, ScriptContext& ctx, CommandArgs&) {
    // Pushes the default font from the shell settings.
    push_string(e.vm, ctx, e.shell.settings.default_font);
}

// Arguments: option, value.
void cmd_textopt(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const int32_t k = a.integer(0);
    const int32_t value = a.integer(1);
    // An out-of-range option number stores nothing, but the value is pushed in every case.
    if (k >= 0 && k < int32_t(e.text.options.size())) e.text.options[size_t(k)] = value;
    push_int(e.vm, ctx, value);
}

// Every id from 128 to 170 is bound. imeon (168) and imeoff (158) sit apart.
constexpr CommandBinding kStringCommands[] = {
    {128, cmd_abs},
    {129, cmd_sgn},
    {130, cmd_integer_of_real<do_ceil>},
    {131, cmd_integer_of_real<do_floor>},
    {132, cmd_integer_of_real<iround>},
    {133, cmd_real_function<do_sqrt>},
    {134, cmd_real_function<do_sin>},
    {135, cmd_real_function<do_cos>},
    {136, cmd_real_function<do_tan>},
    {137, cmd_real_function<do_asin>},
    {138, cmd_real_function<do_acos>},
    {139, cmd_real_function<do_atan>},
    {140, cmd_atan2},
    {141, cmd_real_function<do_exp>},
    {142, cmd_real_function<do_log>},
    {143, cmd_real_function<do_pimul>},
    {144, cmd_srand},
    {145, cmd_frnd},
    {146, cmd_rnd},
    {147, cmd_asc},
    {148, cmd_mid},
    {149, cmd_near},
    {150, cmd_pow},
    {151, cmd_strlen},
    {152, cmd_slice<true>},
    {153, cmd_slice<false>},
    {154, cmd_keyclear},
    {155, cmd_inkey},
    {156, cmd_chr},
    {157, cmd_imepos},
    {158, cmd_imeoff},
    {159, cmd_rgb},
    {160, cmd_discard<true>},
    {161, cmd_discard<false>},
    {162, cmd_discard<false>},
    {163, cmd_fontdialog},
    {164, cmd_strstr},
    {165, cmd_arrfind},
    {166, cmd_mids},
    {167, cmd_autofontsel},
    {168, cmd_imeon},
    {169, cmd_fontname},
    {170, cmd_textopt},
};

}  // namespace

// Returns a span over the constant table above.
std::span<const CommandBinding> string_commands() {
    return kStringCommands;
}

}  // namespace tarv
