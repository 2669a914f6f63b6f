// Argument getters, results, variable lookup and the script-fault reports.
#include "vm/args.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/sjis.h"
#include "vm/command_set.h"
#include "vm/message_format.h"
#include "vm/opcode_info.h"
#include "vm/stack_args.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace tarv {

// --- variables -------------------------------------------------------------

VarStore& store_of(VmState& vm, ScriptContext& ctx, int32_t ctx_index) {
    // Any negative index selects the global store; any other value selects this context's own
    // locals, whatever its number.
    return ctx_index < 0 ? vm.global_store : ctx.locals;
}

// Follows a stored reference back to its slot: a negative ctx means the globals, otherwise the
// live context at that table index. It gives null when that context is out of range or gone, the
// variable is not in the store, or the slot is outside the body.
Value** resolve_ref(VmState& vm, const SlotRef& ref) {
    VarStore* store = nullptr;
    if (ref.ctx < 0) {
        store = &vm.global_store;
    } else if (ref.ctx < kContextSlots && vm.context_table[size_t(ref.ctx)]) {
        store = &vm.context_table[size_t(ref.ctx)]->locals;
    }
    if (!store) return nullptr;
    VarBody* body = store->find(ref.id);
    if (!body || ref.slot < 0 || size_t(ref.slot) >= body->slots.size()) return nullptr;
    return &body->slots[size_t(ref.slot)];
}

// Locates the slot a variable name refers to, popping indices only once the body is found: dim1 0
// is a scalar, dim1 above 0 a list of dim1 slots, dim1 below 0 a grid of -dim1 columns by dim2
// rows. An index out of range is fatal; a missing body gives an empty location with no report and
// nothing popped.
SlotLoc findreg(VmState& vm, ScriptContext& ctx, int32_t store_ctx, int32_t id) {
    VarBody* body = store_of(vm, ctx, store_ctx).find(id);
    if (!body) return {};
    auto at = [&](int64_t index) {
        SlotLoc loc;
        if (index >= 0 && size_t(index) < body->slots.size()) {
            loc.slot = &body->slots[size_t(index)];
            loc.where = SlotRef{store_ctx, id, int32_t(index)};
        }
        return loc;
    };
    if (body->dim1 == 0) return at(0);
    const int32_t x = ngetint(vm, ctx);
    if (body->dim1 > 0) {
        if (x >= 0 && x < body->dim1) return at(x);
        script_fatal(vm, ctx,
                     sjis_format("配列参照が範囲外です(変数:#%x[hex],id:%d[d],max:%d[d])", id, x,
                                 body->dim1),
                     "findreg");
        return {};
    }
    const int64_t width = -int64_t(body->dim1);
    int32_t y = -1;
    // y is popped only when x is in range; otherwise the report shows y as -1.
    if (x >= 0 && x < width) {
        y = ngetint(vm, ctx);
        // Row-major order: a width of 4 with x 2 and y 1 gives slot 1 * 4 + 2 = 6.
        if (y >= 0 && y < body->dim2) return at(int64_t(y) * width + x);
    }
    script_fatal(vm, ctx,
                 sjis_format("２次配列参照が範囲外です(変数:#%x[hex],id:(%d,%d)[d],max:(%d,%d)[d])",
                             id, x, y, int32_t(width), body->dim2),
                 "findreg");
    return {};
}

// Pops a variable name and returns its body from the locals, else the globals, else a new local.
// On success the optional outputs get the id and the owning store's index (-1 for the globals). An
// empty stack, a value that is no variable name or an invalid id is fatal under `place` and gives
// null.
VarBody* pop_body(VmState& vm, ScriptContext& ctx, const char* place, int32_t* store_ctx,
                  int32_t* id_out) {
    Value* v = nullptr;
    if (!pop_raw(ctx, v)) {
        script_fatal(vm, ctx, sjis("変数がありません"), place);
        return nullptr;
    }
    if (!v || v->type != VT_VARIABLE) {
        pool_release(vm, v);
        script_fatal(vm, ctx, sjis("変数名ではありません"), place);
        return nullptr;
    }
    const int32_t id = v->i;
    pool_release(vm, v);
    if (!VarStore::valid_id(id)) {
        script_fatal(vm, ctx, sjis_format("変数番号が範囲外です(%d)", id), place);
        return nullptr;
    }
    if (id_out) *id_out = id;
    if (VarBody* b = ctx.locals.find(id)) {
        if (store_ctx) *store_ctx = ctx.own_index;
        return b;
    }
    if (VarBody* b = vm.global_store.find(id)) {
        if (store_ctx) *store_ctx = -1;
        return b;
    }
    // A name seen for the first time becomes a local, so this path never reports an unknown
    // variable.
    if (store_ctx) *store_ctx = ctx.own_index;
    return ctx.locals.create(vm, id);
}

VarBody* ngetbody(VmState& vm, ScriptContext& ctx) {
    return pop_body(vm, ctx, "ngetbody", nullptr, nullptr);
}

// Pops a variable name and its indices for a slot to write. Unlike findreg, a grid pops both
// indices before checking either, and an index out of range gives an empty location with no
// report; `failed` is set only when a pop fails or the name cannot be read.
SlotLoc body_slot(VmState& vm, ScriptContext& ctx, bool* failed) {
    bool ignored = false;
    bool& fail = failed ? *failed : ignored;
    fail = false;
    int32_t store_ctx = -1, id = 0;
    VarBody* body = pop_body(vm, ctx, "ngetbody", &store_ctx, &id);
    if (!body) {
        fail = true;
        return {};
    }
    int64_t index = 0;
    if (body->dim1 > 0) {
        const int32_t x = ngetint_checked(vm, ctx, fail);
        if (x < 0 || x >= body->dim1) return {};
        index = x;
    } else if (body->dim1 < 0) {
        const int64_t width = -int64_t(body->dim1);
        bool x_failed = false;
        const int32_t x = ngetint_checked(vm, ctx, x_failed);
        const int32_t y = ngetint_checked(vm, ctx, fail);
        fail = fail || x_failed;
        if (x < 0 || x >= width || y < 0 || y >= body->dim2) return {};
        index = int64_t(y) * width + x;
    }
    if (size_t(index) >= body->slots.size()) return {};
    SlotLoc loc;
    loc.slot = &body->slots[size_t(index)];
    loc.where = SlotRef{store_ctx, id, int32_t(index)};
    return loc;
}

// When the slot holds a reference, the location moves to the referred slot and names it in
// `where`; only one level is followed, and a target that no longer resolves leaves slot null.
SlotLoc assign_slot(VmState& vm, ScriptContext& ctx, bool* failed) {
    SlotLoc loc = body_slot(vm, ctx, failed);
    if (loc && *loc.slot && (*loc.slot)->type == VT_REFERENCE) {
        const SlotRef ref = vm.pool.ref(*loc.slot);
        loc.slot = resolve_ref(vm, ref);
        loc.where = ref;
    }
    return loc;
}

// A null value or any type other than string only warns and gives nothing; the script is not
// stopped.
std::optional<std::string_view> value_text(VmState& vm, const Value* v) {
    if (v && v->type == VT_STRING) return string_text(vm, v);
    system_warning(vm, sjis("文字列変数でないのに文字列評価されました"));
    return std::nullopt;
}

// --- argument getters ------------------------------------------------------

Value* ngetvar_checked(VmState& vm, ScriptContext& ctx, bool follow, bool& failed) {
    // Pops one argument. A value that is no variable name, an empty entry included, comes back as
    // popped with failed false. A name is looked up in the locals, then the globals, through
    // findreg, which may pop array indices; unknown or uninitialised variables are fatal and give
    // null.
    failed = false;
    Value* v = nullptr;
    if (!pop_raw(ctx, v)) {
        failed = true;
        script_fatal(vm, ctx, sjis("パラメータがたりません"), "ngetvar");
        return nullptr;
    }
    if (!v || v->type != VT_VARIABLE) return v;
    const int32_t id = v->i;
    pool_release(vm, v);
    SlotLoc loc;
    if (VarStore::valid_id(id)) {
        loc = findreg(vm, ctx, ctx.own_index, id);
        if (!loc) loc = findreg(vm, ctx, -1, id);
    }
    if (!loc) {
        failed = true;
        script_fatal(vm, ctx, sjis_format("未使用変数(#%x[hex])を使用しました", id), "ngetvar");
        return nullptr;
    }
    const Value* held = *loc.slot;
    // Only one level of reference is followed; a target that no longer resolves counts as
    // uninitialised.
    if (held && follow && held->type == VT_REFERENCE) {
        Value** target = resolve_ref(vm, vm.pool.ref(held));
        held = target ? *target : nullptr;
    }
    if (!held) {
        failed = true;
        script_fatal(vm, ctx, sjis_format("未初期化変数(#%x[hex])を使用しました", id), "ngetvar");
        return nullptr;
    }
    return value_copy(vm, held);
}

Value* ngetvar(VmState& vm, ScriptContext& ctx, bool follow) {
    bool failed = false;
    return ngetvar_checked(vm, ctx, follow, failed);
}

// -2147483904.0f is the float just below -2^31, so the lower test admits -2147483648.0f itself;
// 2147483648.0f is 2^31, the first value that does not fit.
int32_t float_to_int(float f) {
    // Out of range and NaN give 0x80000000, as the processor's truncating
    // conversion does.
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
    // The cast truncates toward zero: 3.9f gives 3, -3.9f gives -3.
    return int32_t(f);
}

// Skips leading spaces, takes a sign, then digits up to the first non-digit; ' 12abc' gives 12 and
// 'abc' gives 0.
int32_t text_to_int(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    int64_t n = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        n = n * 10 + (t[i] - '0');
        // Capping at 2^31 stops n growing on long digit runs yet lets '-2147483648' reach
        // INT32_MIN exactly.
        if (n > int64_t(INT32_MAX) + 1) n = int64_t(INT32_MAX) + 1;  // saturate
    }
    if (negative) n = -n;
    // Only the positive side needs clamping: '2147483648' becomes INT32_MAX, while negatives are
    // already capped at INT32_MIN.
    if (n > INT32_MAX) n = INT32_MAX;
    return int32_t(n);
}

// Scans the longest prefix shaped as sign, digits, optional fraction and optional exponent, then
// converts only that prefix with strtod.
float text_to_real(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    const size_t start = i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    // No digit on either side of the point, as in '.', '-' or 'inf', gives 0.
    if (digits == 0) return 0.0f;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        // An exponent without digits is left out, so '2e+' converts as '2'.
        if (j < t.size() && t[j] >= '0' && t[j] <= '9') {
            while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
            i = j;
        }
    }
    const std::string number(t.substr(start, i - start));
    return float(std::strtod(number.c_str(), nullptr));
}

int32_t ngetint(VmState& vm, ScriptContext& ctx) {
    bool failed = false;
    return ngetint_checked(vm, ctx, failed);
}

// Pops one argument, following references: an integer is taken as it is, a real through
// float_to_int, a string through text_to_int. An empty entry or any other type is fatal, sets
// failed and gives 0.
int32_t ngetint_checked(VmState& vm, ScriptContext& ctx, bool& failed) {
    Value* v = ngetvar_checked(vm, ctx, true, failed);
    if (failed) return 0;
    const int32_t tag = v ? v->type : VT_NONE;  // an empty entry reads as untyped
    int32_t result = 0;
    switch (tag) {
        case VT_NONE:
            script_fatal(vm, ctx, sjis("パラメータがありません"), "ngetint");
            failed = true;
            break;
        case VT_INT:
            result = v->i;
            break;
        case VT_REAL:
            result = float_to_int(v->f);
            break;
        case VT_STRING:
            result = text_to_int(string_text(vm, v));
            break;
        default:
            script_fatal(
                vm, ctx,
                sjis_format("数値化できないパラメータです(%s)", value_type_name(tag).c_str()),
                "ngetint");
            failed = true;
    }
    pool_release(vm, v);
    return result;
}

float ngetreal(VmState& vm, ScriptContext& ctx) {
    bool failed = false;
    return ngetreal_checked(vm, ctx, failed);
}

float ngetreal_checked(VmState& vm, ScriptContext& ctx, bool& failed) {
    Value* v = ngetvar_checked(vm, ctx, true, failed);
    if (failed) return 0.0f;
    const int32_t tag = v ? v->type : VT_NONE;
    float result = 0.0f;
    switch (tag) {
        case VT_NONE:
            script_fatal(vm, ctx, sjis("パラメータがありません"), "ngetreal");
            failed = true;
            break;
        case VT_INT:
            // Integers above 2^24 can lose precision: 16777217 becomes 16777216.0f.
            result = float(v->i);
            break;
        case VT_REAL:
            result = v->f;
            break;
        case VT_STRING:
            result = text_to_real(string_text(vm, v));
            break;
        default:
            script_fatal(
                vm, ctx,
                sjis_format("数値化できないパラメータです(%s)", value_type_name(tag).c_str()),
                "ngetreal");
            failed = true;
    }
    pool_release(vm, v);
    return result;
}

// A failed pop gives nothing without the warning; a value that is no string gives nothing after
// it. The text is copied out before the value is released.
std::optional<std::string> ngetstring(VmState& vm, ScriptContext& ctx) {
    bool failed = false;
    Value* v = ngetvar_checked(vm, ctx, true, failed);
    if (failed) return std::nullopt;
    std::optional<std::string> result;
    if (auto t = value_text(vm, v)) result = std::string(*t);
    pool_release(vm, v);
    return result;
}

void release_value(VmState& vm, Value* value) {
    pool_release(vm, value);
}

// --- results ---------------------------------------------------------------

void push(ScriptContext& ctx, Value* value) {
    if (ctx.sp < kValueStackSize) {
        ctx.stack[size_t(ctx.sp++)] = value;
        return;
    }
    // A full stack is never written past: the value is dropped and the
    // script stopped.
    if (ctx.vm) {
        pool_release(*ctx.vm, value);
        script_fatal(*ctx.vm, ctx, sjis("パラメータスタックがあふれました"), "push");
    }
}

void push_int(VmState& vm, ScriptContext& ctx, int32_t v) {
    push(ctx, make_int(vm, v));
}
void push_real(VmState& vm, ScriptContext& ctx, float v) {
    push(ctx, make_real(vm, v));
}
void push_string(VmState& vm, ScriptContext& ctx, std::string_view bytes) {
    push(ctx, make_string(vm, bytes));
}

// --- script faults ---------------------------------------------------------

namespace {

constexpr size_t kMessageBuffer = 1024;

// Cuts a Shift_JIS text to at most n bytes without splitting a character.
void cut_sjis(std::string& s, size_t n) {
    // Walks whole characters from the start: with n 3 and two two-byte characters, i reaches 2 and
    // the next step would end at 4, so 2 bytes are kept.
    if (s.size() <= n) return;
    size_t i = 0;
    while (i < n) {
        // The trail byte is stepped over unexamined, so a trail byte in the lead range is never
        // taken for a lead.
        const size_t step = is_sjis_lead(static_cast<unsigned char>(s[i])) ? 2 : 1;
        if (i + step > n) break;
        i += step;
    }
    s.resize(i);
}

// Builds the box text: place, line, pc and script name, the symptom, then for depth 2 or more the
// return offsets from the last entry back to the first, and the tail after the cut.
std::string fault_message(ScriptContext& ctx, std::string_view symptom, std::string_view place,
                          std::string_view tail) {
    std::string msg = sjis("場所：");
    msg += place;
    msg += sjis_format(" in %d\n(%d:", ctx.line, ctx.code.pc);
    msg += ctx.name ? std::string_view(ctx.name->c_str()) : std::string_view("(null)");
    msg += sjis(")\n症状：");
    msg += symptom;
    msg += '\n';
    if (ctx.depth >= 2) {
        msg += sjis("コールスタックダンプ\n");
        // The size test runs before each entry, so the dump can pass 1024 bytes; the cut below
        // trims it.
        for (int32_t k = ctx.depth - 1; k >= 0 && msg.size() < kMessageBuffer; --k) {
            msg += std::to_string(ctx.returns[size_t(k)]);
            msg += '\n';
        }
    }
    // The whole message, terminating zero included, fits the 1024-byte buffer.
    cut_sjis(msg, kMessageBuffer - 1 - tail.size());
    msg += tail;
    return msg;
}

// The dispatched command running in `ctx`, if any.
const CommandRow* running_command(const VmState& vm, const ScriptContext& ctx) {
    // Only the context that is running has a command; a fault in any other context gets none.
    return vm.running_context == &ctx ? vm.running_command : nullptr;
}

// The offset of the failing instruction: the operator or push whose general
// code runs, else the command that ended the step (a flow command run in
// place names itself as the place), found just before ctx.code.pc; -1 when
// neither applies.
int32_t failing_instruction(const VmState& vm, const ScriptContext& ctx, std::string_view place) {
    if (vm.instruction_at >= 0) return vm.instruction_at;
    const CommandRow* row = running_command(vm, ctx);
    if (!row) row = find_command_row(place);
    return row ? command_offset(ctx.code, ctx.code.pc, row->id) : -1;
}

}  // namespace

// A fault the script survives: the host is told with the fatal flag false, then the box shows the
// text without a tail, and the context keeps running.
void script_error(VmState& vm, ScriptContext& ctx, std::string_view symptom,
                  std::string_view place) {
    vm.host->script_fault(ScriptFault{ctx, running_command(vm, ctx), false, symptom, place,
                                      failing_instruction(vm, ctx, place)});
    vm.host->message_box(VmBox::fault, fault_message(ctx, symptom, place, {}),
                         sjis("ゲームシステムのエラー"));
}

// A fatal fault: the host is told with the fatal flag true, the box text carries the stopping
// tail, then the context is ended, the host's messages are pumped and a quit is requested, in that
// order.
void script_fatal(VmState& vm, ScriptContext& ctx, std::string_view symptom,
                  std::string_view place) {
    vm.host->script_fault(ScriptFault{ctx, running_command(vm, ctx), true, symptom, place,
                                      failing_instruction(vm, ctx, place)});
    const std::string tail = sjis("ゲームを停止します");
    vm.host->message_box(VmBox::fault, fault_message(ctx, symptom, place, tail),
                         sjis("ゲームシステムの致命的なエラー"));
    // Callers still run on after this returns, which is why the getters still hand back 0, null or
    // an empty location.
    ctx.ended = true;
    vm.host->pump_messages();
    vm.host->request_quit();
}

}  // namespace tarv
