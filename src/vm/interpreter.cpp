// The step loop. The pc lives in a local while pushes and operators run;
// it is written back to the image only for commands, calls and faults, so
// faults that operators report show the offset at which the step began.
#include "vm/interpreter.h"

#include <array>

#include "common/sjis.h"
#include "engine.h"
#include "vm/args.h"
#include "vm/message_format.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {
namespace {

enum class Action : uint8_t {
    invalid,
    push_int,
    push_constant,  // 0xD0-0xD4: the integer in `arg`
    push_real,
    push_string,
    push_label,
    push_variable,
    push_none,
    command,
    short_command,  // 0xC0-0xC3: the command id in `arg`
    call,
    oper,
};

struct OpcodeRow {
    Action action = Action::invalid;
    uint8_t width = 0;  // operand bytes
    int16_t arg = 0;
};

constexpr int kOpcodes = 213;  // 0x00..0xD4

constexpr std::array<OpcodeRow, kOpcodes> make_opcode_table() {
    std::array<OpcodeRow, kOpcodes> t{};
    auto family = [&t](int base, Action a) {
        t[size_t(base)] = {a, 4, 0};
        t[size_t(base + 0x10)] = {a, 2, 0};
        t[size_t(base + 0x20)] = {a, 1, 0};
    };
    family(0x00, Action::push_int);
    t[0x01] = {Action::push_real, 4, 0};
    family(0x02, Action::push_string);
    family(0x03, Action::push_label);
    family(0x05, Action::command);
    family(0x06, Action::call);
    family(0x07, Action::push_variable);
    t[0x08] = {Action::push_none, 0, 0};
    for (int op = 0x80; op <= 0xBF; ++op) t[size_t(op)] = {Action::oper, 0, int16_t(op - 0x80)};
    t[0xC0] = {Action::short_command, 0, 34};  // global
    t[0xC1] = {Action::short_command, 0, 2};   // ifgoto
    t[0xC2] = {Action::short_command, 0, 1};   // goto
    t[0xC3] = {Action::short_command, 0, 17};  // return
    for (int k = 0; k <= 4; ++k) t[size_t(0xD0 + k)] = {Action::push_constant, 0, int16_t(k)};
    return t;
}

constexpr std::array<OpcodeRow, kOpcodes> kOpcodeTable = make_opcode_table();

inline void push_fast(ScriptContext& ctx, Value* v) {
    if (ctx.sp < kValueStackSize) {
        ctx.stack[size_t(ctx.sp++)] = v;
    } else {
        push(ctx, v);  // reports the overflow
    }
}

inline void push_cell(Engine& engine, ScriptContext& ctx, int32_t type, uint32_t payload) {
    Value* v = engine.vm.pool.alloc();
    if (v) {
        v->type = type;
        v->u = payload;
    } else {
        system_warning(engine, sjis("変数使用数が最大値を超えました"));
    }
    push_fast(ctx, v);
}

int outside_image(Engine& engine, ScriptContext& ctx, int32_t at) {
    ctx.code.pc = at;
    script_fatal(engine, ctx, sjis_format("アドレス%5d : コードの範囲外を実行しました", at),
                 sjis("実行時のエラー"));
    return ctx.ended;
}

int subroutine_call(Engine& engine, ScriptContext& ctx, int32_t operand_at, int32_t return_to,
                    int32_t target) {
    ctx.code.pc = operand_at;
    if (ctx.depth >= kCallStackSize) {
        script_fatal(engine, ctx,
                     sjis("リターンスタックレベルを超えました\n不当な再帰呼び出しと思われます"),
                     "(call)");
    } else if (ctx.frame_count >= kCallStackSize) {
        script_fatal(engine, ctx,
                     sjis("パラメータスタックレベルを超えました\n不当な再帰呼び出しと思われます"),
                     "(call)");
    } else {
        ctx.returns[size_t(ctx.depth++)] = return_to;
        ctx.code.pc = target;
        ctx.frames[size_t(ctx.frame_count++)] = ctx.sp;
    }
    if (ctx.code.pc < 0 || ctx.code.pc >= ctx.code.size) {
        script_fatal(engine, ctx, sjis("未定義ラベルを関数呼び出しに使用しました"), "(call)");
        return 0;
    }
    return ctx.ended;
}

// --- fast paths ------------------------------------------------------------
// The common cases of the hottest opcodes, done in place. Each one makes the
// same pool allocations and releases, in the same order, as the general
// code, so that cells are handed out exactly as they would be; anything out
// of the ordinary returns false and takes the general path.

// A variable operand read in place: popping it releases its cell and the
// copy of the variable's value takes that same cell back (last released,
// first reused), so the copy can be written straight over it.
inline bool read_in_place(VmState& vm, ScriptContext& ctx, Value* cell) {
    if (cell->type != VT_VARIABLE) return true;
    VarBody* body = ctx.locals.find(cell->i);
    if (!body) body = vm.global_store.find(cell->i);
    if (!body || body->dim1 != 0) return false;
    const Value* v = body->slots[0];
    if (!v || v->type == VT_REFERENCE || v->type == VT_STRING) return false;
    cell->type = v->type;
    cell->u = v->u;
    return true;
}

inline bool fast_int_binary(VmState& vm, ScriptContext& ctx, int op) {
    if (ctx.sp < 2) return false;
    Value* const b = ctx.stack[size_t(ctx.sp - 1)];
    Value* const a = ctx.stack[size_t(ctx.sp - 2)];
    if (!a || !b || !read_in_place(vm, ctx, b) || !read_in_place(vm, ctx, a)) return false;
    if (a->type != VT_INT || b->type != VT_INT) return false;
    const int32_t x = a->i, y = b->i;
    const uint32_t ux = uint32_t(x), uy = uint32_t(y);
    int32_t r;
    switch (op) {
        case 0:
            r = x == y;
            break;
        case 1:
            r = x != y;
            break;
        case 3:
            r = !(y > x);
            break;
        case 4:
            r = !(x > y);
            break;
        case 5:
            r = int32_t(ux << (uy & 31));
            break;
        case 6:
            r = x >> (uy & 31);
            break;
        case 7:
            r = x != 0 && y != 0;
            break;
        case 8:
            r = x != 0 || y != 0;
            break;
        case 9:
            r = int32_t(ux + uy);
            break;
        case 10:
            r = int32_t(ux - uy);
            break;
        case 11:
            r = int32_t(ux * uy);
            break;
        case 14:
            r = x > y;
            break;
        case 15:
            r = y > x;
            break;
        case 16:
            r = int32_t(ux & uy);
            break;
        case 17:
            r = int32_t(ux | uy);
            break;
        case 18:
            r = int32_t(ux ^ uy);
            break;
        default:
            return false;  // not reached: operate() picks the operators
    }
    Value* const result = vm.pool.alloc();
    if (!result) return false;
    result->type = VT_INT;
    result->i = r;
    vm.pool.release(a);
    vm.pool.release(b);
    ctx.stack[size_t(ctx.sp - 1)] = nullptr;
    ctx.stack[size_t(ctx.sp - 2)] = result;
    --ctx.sp;
    return true;
}

// The scalar body an assignment target names (created locally when neither
// store has the id), or null for anything else.
inline VarBody* scalar_target(VmState& vm, ScriptContext& ctx, const Value* target) {
    if (!target || target->type != VT_VARIABLE || !VarStore::valid_id(target->i)) return nullptr;
    VarBody* body = ctx.locals.find(target->i);
    if (!body) body = vm.global_store.find(target->i);
    if (!body) body = ctx.locals.create(target->i);
    if (!body || body->dim1 != 0) return nullptr;
    const Value* held = body->slots[0];
    return held && held->type == VT_REFERENCE ? nullptr : body;
}

inline bool fast_assign(VmState& vm, ScriptContext& ctx) {
    if (ctx.sp < 2) return false;
    Value* const value = ctx.stack[size_t(ctx.sp - 1)];
    Value* const target = ctx.stack[size_t(ctx.sp - 2)];
    if (!value || !read_in_place(vm, ctx, value)) return false;
    VarBody* body = scalar_target(vm, ctx, target);
    if (!body) return false;
    ctx.stack[size_t(ctx.sp - 1)] = nullptr;
    ctx.stack[size_t(ctx.sp - 2)] = nullptr;
    ctx.sp -= 2;
    vm.pool.release(target);
    if (body->slots[0]) vm.pool.release(body->slots[0]);
    body->slots[0] = value;
    return true;
}

// ++ and -- of a scalar integer variable.
inline bool fast_step(VmState& vm, ScriptContext& ctx, int32_t delta) {
    if (ctx.sp < 1) return false;
    Value* const target = ctx.stack[size_t(ctx.sp - 1)];
    VarBody* body = scalar_target(vm, ctx, target);
    if (!body || !body->slots[0] || body->slots[0]->type != VT_INT) return false;
    ctx.stack[size_t(--ctx.sp)] = nullptr;
    vm.pool.release(target);
    Value* const result = vm.pool.alloc();  // the target's cell
    Value* const old = body->slots[0];
    result->type = VT_INT;
    result->i = int32_t(uint32_t(old->i) + uint32_t(delta));
    vm.pool.release(old);
    body->slots[0] = result;
    return true;
}

// ifgoto / nifgoto with an integer condition and a label.
inline bool fast_conditional_jump(VmState& vm, ScriptContext& ctx, bool when_zero) {
    if (ctx.sp < 2) return false;
    Value* const condition = ctx.stack[size_t(ctx.sp - 1)];
    Value* const label = ctx.stack[size_t(ctx.sp - 2)];
    if (!condition || !label || !read_in_place(vm, ctx, condition) ||
        !read_in_place(vm, ctx, label)) {
        return false;
    }
    if (condition->type != VT_INT || label->type != VT_LABEL || label->i < 0) return false;
    if ((condition->i == 0) == when_zero) ctx.code.pc = label->i;
    ctx.stack[size_t(ctx.sp - 1)] = nullptr;
    ctx.stack[size_t(ctx.sp - 2)] = nullptr;
    ctx.sp -= 2;
    vm.pool.release(label);
    vm.pool.release(condition);
    return true;
}

// argset of a plain value into a scalar parameter.
inline bool fast_argset(VmState& vm, ScriptContext& ctx) {
    if (ctx.sp < 2) return false;
    Value* const param = ctx.stack[size_t(ctx.sp - 1)];
    Value* const arg = ctx.stack[size_t(ctx.sp - 2)];
    if (!arg || (arg->type == VT_VARIABLE && !read_in_place(vm, ctx, arg))) return false;
    VarBody* body = scalar_target(vm, ctx, param);
    if (!body) return false;
    ctx.stack[size_t(ctx.sp - 1)] = nullptr;
    ctx.stack[size_t(ctx.sp - 2)] = nullptr;
    ctx.sp -= 2;
    vm.pool.release(param);
    if (body->slots[0]) vm.pool.release(body->slots[0]);
    body->slots[0] = arg;
    ctx.frames[size_t(ctx.frame_count - 1)] = ctx.sp;
    return true;
}

inline void operate(Engine& engine, ScriptContext& ctx, int op) {
    VmState& vm = engine.vm;
    switch (op) {
        case 21:
            if (ctx.sp == ctx.frame_base()) return;
            break;
        case 23:
            if (fast_assign(vm, ctx)) return;
            break;
        case 27:
            if (fast_step(vm, ctx, 1)) return;
            break;
        case 28:
            if (fast_step(vm, ctx, -1)) return;
            break;
        case 0:
        case 1:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
            // Both operands are read as values: reading them in place is safe.
            if (fast_int_binary(vm, ctx, op)) return;
            break;
        default:
            break;
    }
    evaluate_operator(engine, ctx, op);
}

inline void command(Engine& engine, ScriptContext& ctx, int32_t id) {
    if ((id == 2 || id == 3) && fast_conditional_jump(engine.vm, ctx, id == 2)) return;
    if (id == 25 && fast_argset(engine.vm, ctx)) return;
    dispatch_command(engine, ctx, id);
}

}  // namespace

// The operand of width W at pc (little-endian, zero-extended); false when
// it would run past the image.
template <int W>
inline bool read_operand(const uint8_t* code, int32_t size, int32_t& pc, uint32_t& operand) {
    if (pc > size - W) return false;
    operand = code[pc];
    if constexpr (W >= 2) operand |= uint32_t(code[pc + 1]) << 8;
    if constexpr (W == 4) operand |= uint32_t(code[pc + 2]) << 16 | uint32_t(code[pc + 3]) << 24;
    pc += W;
    return true;
}

// Reads the operand of width W into `operand` or leaves run_step through
// outside_image (the fault names the opcode's offset `at`).
#define TARV_OPERAND(W) \
    if (!read_operand<W>(code, size, pc, operand)) return outside_image(engine, ctx, at)

int run_step(Engine& engine, ScriptContext& ctx) {
    const int32_t& quit = engine.shell.quit_flag;
    if (quit) return ctx.ended;
    const uint8_t* const code = ctx.code.data;
    const int32_t size = ctx.code.size;
    int32_t pc = ctx.code.pc;
    if (!code) return outside_image(engine, ctx, pc);
    // One switch on the opcode byte: the opcode's family and operand width
    // are known in each case, so an opcode costs a single dispatch.
    for (;;) {
        if (pc < 0 || pc >= size) return outside_image(engine, ctx, pc);
        const int32_t at = pc;
        const uint8_t opcode = code[pc++];
        uint32_t operand = 0;
        switch (opcode) {
            case 0x00:
                TARV_OPERAND(4);
                push_cell(engine, ctx, VT_INT, operand);
                break;
            case 0x10:
                TARV_OPERAND(2);
                push_cell(engine, ctx, VT_INT, operand);
                break;
            case 0x20:
                TARV_OPERAND(1);
                push_cell(engine, ctx, VT_INT, operand);
                break;
            case 0xD0:
            case 0xD1:
            case 0xD2:
            case 0xD3:
            case 0xD4:
                push_cell(engine, ctx, VT_INT, uint32_t(opcode - 0xD0));
                break;
            case 0x01:
                TARV_OPERAND(4);
                push_cell(engine, ctx, VT_REAL, operand);
                break;
            case 0x03:
                TARV_OPERAND(4);
                push_cell(engine, ctx, VT_LABEL, operand);
                break;
            case 0x13:
                TARV_OPERAND(2);
                push_cell(engine, ctx, VT_LABEL, operand);
                break;
            case 0x23:
                TARV_OPERAND(1);
                push_cell(engine, ctx, VT_LABEL, operand);
                break;
            case 0x07:
                TARV_OPERAND(4);
                push_cell(engine, ctx, VT_VARIABLE, operand);
                break;
            case 0x17:
                TARV_OPERAND(2);
                push_cell(engine, ctx, VT_VARIABLE, operand);
                break;
            case 0x27:
                TARV_OPERAND(1);
                push_cell(engine, ctx, VT_VARIABLE, operand);
                break;
            case 0x08:
                push_cell(engine, ctx, VT_NONE, 0);
                break;
            case 0x02:
            case 0x12:
            case 0x22:
                if (opcode == 0x02) {
                    TARV_OPERAND(4);
                } else if (opcode == 0x12) {
                    TARV_OPERAND(2);
                } else {
                    TARV_OPERAND(1);
                }
                push_fast(ctx, make_string(engine, expand_string(engine, ctx, int32_t(operand))));
                break;
            case 0x05:
            case 0x15:
            case 0x25:
                if (opcode == 0x05) {
                    TARV_OPERAND(4);
                } else if (opcode == 0x15) {
                    TARV_OPERAND(2);
                } else {
                    TARV_OPERAND(1);
                }
                ctx.code.pc = pc;
                command(engine, ctx, int32_t(operand));
                return ctx.ended;
            case 0xC0:
            case 0xC1:
            case 0xC2:
            case 0xC3:
                ctx.code.pc = pc;
                command(engine, ctx, kOpcodeTable[opcode].arg);
                return ctx.ended;
            case 0x06:
            case 0x16:
            case 0x26:
                if (opcode == 0x06) {
                    TARV_OPERAND(4);
                } else if (opcode == 0x16) {
                    TARV_OPERAND(2);
                } else {
                    TARV_OPERAND(1);
                }
                return subroutine_call(engine, ctx, at + 1, pc, int32_t(operand));
            default:
                if (opcode >= 0x80 && opcode <= 0xBF) {
                    operate(engine, ctx, opcode - 0x80);
                    break;
                }
                ctx.code.pc = pc;
                script_fatal(engine, ctx,
                             sjis_format("アドレス%5d : おかしな命令「%02x」を実行しました", at,
                                         unsigned(opcode)),
                             sjis("実行時のエラー"));
                return ctx.ended;
        }
        if (quit) return ctx.ended;
    }
}
#undef TARV_OPERAND

}  // namespace tarv
