// System commands 0-127: flow control, subroutine parameters, script
// contexts, variables and the value pool. The machine pops the arguments of
// most of them (see the command rows); the rest pop their own, as their
// count depends on what they find. They need nothing beyond the machine.
#include "vm/system_commands.h"

#include <cstdlib>

#include "common/sjis.h"
#include "vm/args.h"
#include "vm/command_args.h"
#include "vm/command_set.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/loader.h"
#include "vm/message_format.h"
#include "vm/stack_args.h"
#include "vm/value.h"
#include "vm/variables.h"
#include "vm/vm_state.h"

namespace tarv {
namespace {

const Value kNone{VT_NONE, {0}};

// A value argument read as a value: an empty entry reads as untyped.
const Value& value_of(const CommandArgs& a, int k) {
    const Value* v = a.value(k);
    return v ? *v : kNone;
}

void set_frame_base_to_sp(ScriptContext& ctx) {
    ctx.frames[size_t(ctx.frame_count - 1)] = ctx.sp;
}

void cmd_goto(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    const Value& label = value_of(a, 0);
    if (label.type == VT_LABEL) {
        ctx.code.pc = label.i;
    } else {
        script_fatal(vm, ctx, sjis("パラメータが変です"), "goto");
    }
}

// Arguments: label, condition.
void conditional_jump(VmState& vm, ScriptContext& ctx, const CommandArgs& a, bool when_zero,
                      const char* place) {
    const Value& condition = value_of(a, 1);
    const Value& label = value_of(a, 0);
    if (condition.type != VT_INT || (condition.i == 0) != when_zero) return;
    if (label.type == VT_LABEL) {
        ctx.code.pc = label.i;
        if (ctx.code.pc < 0) script_fatal(vm, ctx, sjis("飛び先がありません"), place);
    } else {
        script_fatal(vm, ctx, sjis("パラメータがありません"), place);
    }
}

void cmd_ifgoto(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    conditional_jump(vm, ctx, a, true, "ifgoto");
}
void cmd_nifgoto(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    conditional_jump(vm, ctx, a, false, "nifgoto");
}

void cmd_return(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    return_from_call(vm, ctx);
}

void cmd_end(VmState&, ScriptContext& ctx, CommandArgs&) {
    ctx.ended = true;
}

std::string cannot_run(std::string_view name) {
    std::string text = sjis("実行用ファイル(");
    text += name;
    text += sjis(
        ")が読めませんでした\nインストールしたフォルダに異常がないか\nまたはＣＤに異常がないか\n"
        "確認し直してみてください");
    return text;
}

// Loads the script a value names; a non-string is reported as an unreadable
// script named by its printed value.
bool load_named(VmState& vm, ScriptContext& target, ScriptContext& reporter, const Value& name,
                const char* place) {
    if (name.type == VT_STRING) {
        const std::string_view text = string_text(vm, &name);
        if (load_script(vm, target, text)) return true;
        script_fatal(vm, reporter, cannot_run(text), sjis(place));
        return false;
    }
    script_fatal(vm, reporter, cannot_run(format_value(vm, &name, 0)), sjis(place));
    return false;
}

void cmd_chain(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    load_named(vm, ctx, ctx, value_of(a, 0), "ファイル実行(1)");
    reset_context(vm, ctx, true);
}

// Pops its own arguments: the script name and any number of values, which
// become the new context's arguments.
void cmd_exec(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    int32_t slot = -1;
    for (int32_t s = 0; s < kContextSlots; ++s) {
        if (!vm.context_table[size_t(s)]) {
            slot = s;
            break;
        }
    }
    if (slot < 0) {
        while (ctx.sp - ctx.frame_base() > 1) {
            Value* v = nullptr;
            pop_raw(ctx, v);
            pool_release(vm, v);
        }
        push_int(vm, ctx, -1);
        return;
    }
    ScriptContext& fresh = *create_context(vm, slot);
    while (ctx.sp - ctx.frame_base() > 1) {
        bool failed = false;
        Value* v = ngetvar_checked(vm, ctx, true, failed);
        push(fresh, v);
    }
    Value* name_value = nullptr;
    pop_raw(fresh, name_value);
    if (fresh.sp > 0) fresh.frames[size_t(fresh.frame_count++)] = fresh.sp;
    load_named(vm, fresh, ctx, name_value ? *name_value : kNone, "ファイル実行(2)");
    pool_release(vm, name_value);
    fresh.own_index = slot;
    fresh.next_index = ctx.next_index;
    ctx.next_index = slot;
    push_int(vm, ctx, slot);
}

void cmd_ctxindex(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    push_int(vm, ctx, ctx.own_index);
}

void cmd_lineno(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    const int32_t n = a.integer(0);
    if (n >= 0) {
        ctx.line = n;
    } else {
        push_int(vm, ctx, ctx.line);
    }
}

// scriptname and ctxtext: a string sets the text, anything else reads it.
void text_field(VmState& vm, ScriptContext& ctx, const Value& value,
                std::optional<std::string>& field) {
    if (value.type == VT_STRING) {
        field = std::string(string_text(vm, &value));
    } else if (field) {
        push_string(vm, ctx, *field);
    } else {
        push_int(vm, ctx, -1);
    }
}

void cmd_scriptname(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    text_field(vm, ctx, value_of(a, 0), ctx.name);
}
void cmd_ctxtext(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    text_field(vm, ctx, value_of(a, 0), ctx.note);
}

void cmd_title(VmState& vm, ScriptContext&, CommandArgs& a) {
    const Value& value = value_of(a, 0);
    if (value.type != VT_STRING) return;
    std::string_view text = string_text(vm, &value);
    if (text.size() > 256) text = text.substr(0, 256);
    vm.host->set_title(text);
}

// Pops its own arguments: the value is taken only when the target is a slot.
void cmd_argset(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    SlotLoc slot = assign_slot(vm, ctx);
    if (!slot) {
        script_fatal(vm, ctx, sjis("代入先が変数になっていません"), sjis("引数代入エラー"));
    } else {
        bool failed = false;
        Value* v = ngetvar_checked(vm, ctx, false, failed);
        // The pop may have looked up array indices; find the slot again
        // through its location, which stays valid.
        Value** target = resolve_ref(vm, slot.where);
        if (target) {
            pool_release(vm, *target);
            *target = v;
        } else {
            pool_release(vm, v);
        }
    }
    set_frame_base_to_sp(ctx);
}

void cmd_dropframe(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    if (ctx.depth < 1 || ctx.frame_count < 2) {
        script_fatal(vm, ctx, sjis("呼び出しのないdropframeです"), "dropframe");
        return;
    }
    --ctx.frame_count;
    while (ctx.sp > ctx.frame_base()) {
        Value* v = nullptr;
        pop_raw(ctx, v);
        pool_release(vm, v);
    }
    --ctx.depth;
}

void cmd_retaddr(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    if (ctx.depth > 0) {
        Value* v = pool_alloc(vm);
        if (v) v->type = VT_LABEL, v->i = ctx.returns[size_t(ctx.depth - 1)];
        push(ctx, v);
    } else {
        push_int(vm, ctx, 0);
    }
}

void cmd_argcount(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    // At the top level there is no caller frame: no arguments.
    const int32_t n = ctx.frame_count >= 2 ? ctx.frames[size_t(ctx.frame_count - 1)] -
                                                 ctx.frames[size_t(ctx.frame_count - 2)]
                                           : 0;
    push_int(vm, ctx, n);
}

void cmd_typeof(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    push_int(vm, ctx, a.type(0));
}

// Pops its own arguments: the argument is taken only when the target is a
// slot.
void cmd_argref(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    SlotLoc param = assign_slot(vm, ctx);
    if (!param) {
        script_fatal(vm, ctx, sjis("代入先が変数になっていません"), sjis("引数代入エラー"));
        set_frame_base_to_sp(ctx);
        return;
    }
    SlotLoc arg = assign_slot(vm, ctx);
    Value** target = resolve_ref(vm, param.where);
    if (!arg || !target) {
        script_fatal(vm, ctx, sjis("参照する引数が変数になっていません"), sjis("引数代入エラー"));
    } else if (*target != *arg.slot) {
        pool_release(vm, *target);
        Value* ref = pool_alloc(vm);
        if (ref) {
            ref->type = VT_REFERENCE;
            ref->u = 0;
            vm.pool.ref(ref) = arg.where;
        }
        *target = ref;
    }
    set_frame_base_to_sp(ctx);
}

// Pops its own arguments: the slot itself, not what a reference in it names.
void cmd_unref(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    SlotLoc slot = body_slot(vm, ctx);
    if (slot && *slot.slot && (*slot.slot)->type == VT_REFERENCE) (*slot.slot)->type = VT_NONE;
}

void cmd_int(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    push_int(vm, ctx, a.integer(0));
}

// Pops its own arguments: a second size only for a negative first one.
void cmd_dim(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    const int32_t n = ngetint(vm, ctx);
    const int32_t m = n < 0 ? ngetint(vm, ctx) : 0;
    VarBody* body = pop_body(vm, ctx, "ngetbody", nullptr, nullptr);
    if (body && !resize_body(vm, *body, n, m)) {
        script_fatal(vm, ctx, sjis_format("配列が確保できません(%d,%d)", n, m), "dim");
    }
}

// Pops its own argument: a variable name, reported in its own words.
void cmd_global(VmState& vm, ScriptContext& ctx, CommandArgs&) {
    Value* v = nullptr;
    if (!pop_raw(ctx, v)) {
        script_fatal(vm, ctx, sjis("変数名がありません"), "global");
        return;
    }
    if (!v || v->type != VT_VARIABLE) {
        pool_release(vm, v);
        script_fatal(vm, ctx, sjis("変数名ではありません"), "global");
        return;
    }
    const int32_t id = v->i;
    pool_release(vm, v);
    if (!VarStore::valid_id(id)) {
        script_fatal(vm, ctx, sjis_format("変数番号が範囲外です(%d)", id), "global");
        return;
    }
    if (!vm.global_store.find(id)) vm.global_store.create(vm, id);
}

// Arguments: array, dimension.
void cmd_dimsize(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    const int32_t k = a.integer(1);
    const VarBody* body = a.body(0);
    int32_t n = -1;
    if (k == 0) n = std::abs(body->dim1);
    if (k == 1) n = std::abs(body->dim2);
    push_int(vm, ctx, n);
}

// Moves every Value pointer that the stacks and stores hold from the old
// cell array to the new one.
void remap_values(VmState& vm, const Value* old_base, Value* new_base) {
    auto move = [&](Value*& v) {
        if (v) v = new_base + (v - old_base);
    };
    vm.global_store.for_each_slot(move);
    for (auto& c : vm.context_table) {
        if (!c) continue;
        c->locals.for_each_slot(move);
        for (int32_t i = 0; i < c->sp; ++i) move(c->stack[size_t(i)]);
    }
}

void cmd_poolsize(VmState& vm, ScriptContext& ctx, CommandArgs& a) {
    const int32_t k = a.integer(0);
    ValuePool& pool = vm.pool;
    if (k == -2) {
        push_int(vm, ctx, pool.used_count());
    } else if (k == -1) {
        push_int(vm, ctx, pool.capacity());
    } else if (k >= 0) {
        // Values still held keep their cells: the pool is rebuilt around
        // them, or left as it is when one of them would not fit. The
        // arguments' cells have been released already.
        const bool ok = pool.rebuild_keeping(k, [&](const Value* old_base, Value* new_base) {
            remap_values(vm, old_base, new_base);
        });
        if (!ok) {
            script_error(vm, ctx, sjis_format("変数領域の大きさを変えられません(%d)", k),
                         "poolsize");
        }
    }
}

constexpr VmCommandBinding kSystemCommands[] = {
    {command_id::kGotoAlt, cmd_goto},
    {command_id::kGoto, cmd_goto},
    {command_id::kIfGoto, cmd_ifgoto},
    {command_id::kNifGoto, cmd_nifgoto},
    {command_id::kReturn, cmd_return},
    {18, cmd_end},
    {19, cmd_chain},
    {20, cmd_exec},
    {21, cmd_ctxindex},
    {22, cmd_lineno},
    {23, cmd_scriptname},
    {24, cmd_title},
    {command_id::kArgset, cmd_argset},
    {26, cmd_dropframe},
    {27, cmd_retaddr},
    {28, cmd_argcount},
    {29, cmd_typeof},
    {30, cmd_argref},
    {31, cmd_unref},
    {32, cmd_int},
    {33, cmd_dim},
    {command_id::kGlobal, cmd_global},
    {35, cmd_dimsize},
    {36, cmd_ctxtext},
    {37, cmd_poolsize},
};

}  // namespace

std::span<const VmCommandBinding> system_commands() {
    return kSystemCommands;
}

}  // namespace tarv
