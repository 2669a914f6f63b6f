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

}  // namespace

int run_step(Engine& engine, ScriptContext& ctx) {
    const int32_t& quit = engine.shell.quit_flag;
    if (quit) return ctx.ended;
    const uint8_t* const code = ctx.code.data;
    const int32_t size = ctx.code.size;
    int32_t pc = ctx.code.pc;
    for (;;) {
        if (pc < 0 || pc >= size || !code) return outside_image(engine, ctx, pc);
        const int32_t at = pc;
        const uint8_t opcode = code[pc++];
        const OpcodeRow row = opcode < kOpcodes ? kOpcodeTable[opcode] : OpcodeRow{};
        uint32_t operand = 0;
        switch (row.width) {
            case 0: break;
            case 1:
                if (pc + 1 > size) return outside_image(engine, ctx, at);
                operand = code[pc];
                pc += 1;
                break;
            case 2:
                if (pc + 2 > size) return outside_image(engine, ctx, at);
                operand = uint32_t(code[pc]) | uint32_t(code[pc + 1]) << 8;
                pc += 2;
                break;
            default:
                if (pc > size - 4) return outside_image(engine, ctx, at);
                operand = uint32_t(code[pc]) | uint32_t(code[pc + 1]) << 8 |
                          uint32_t(code[pc + 2]) << 16 | uint32_t(code[pc + 3]) << 24;
                pc += 4;
                break;
        }
        switch (row.action) {
            case Action::push_int: push_cell(engine, ctx, VT_INT, operand); break;
            case Action::push_constant: push_cell(engine, ctx, VT_INT, uint32_t(row.arg)); break;
            case Action::push_real: push_cell(engine, ctx, VT_REAL, operand); break;
            case Action::push_label: push_cell(engine, ctx, VT_LABEL, operand); break;
            case Action::push_variable: push_cell(engine, ctx, VT_VARIABLE, operand); break;
            case Action::push_none: push_cell(engine, ctx, VT_NONE, 0); break;
            case Action::push_string:
                push_fast(ctx, make_string(engine, expand_string(engine, ctx, int32_t(operand))));
                break;
            case Action::oper: evaluate_operator(engine, ctx, row.arg); break;
            case Action::command:
                ctx.code.pc = pc;
                dispatch_command(engine, ctx, int32_t(operand));
                return ctx.ended;
            case Action::short_command:
                ctx.code.pc = pc;
                dispatch_command(engine, ctx, row.arg);
                return ctx.ended;
            case Action::call: return subroutine_call(engine, ctx, at + 1, pc, int32_t(operand));
            case Action::invalid:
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

}  // namespace tarv
