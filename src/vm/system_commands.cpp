// System commands 0-127: flow control, subroutine parameters, script
// contexts, variables and the value pool.
#include <cstdlib>

#include "common/sjis.h"
#include "engine.h"
#include "shell/window.h"
#include "vm/args.h"
#include "vm/command_table.h"
#include "vm/context.h"
#include "vm/loader.h"
#include "vm/message_format.h"
#include "vm/stack_args.h"
#include "vm/value.h"
#include "vm/variables.h"

namespace tarv {
namespace {

const Value kNone{VT_NONE, {0}};

// A popped argument; `v` reads an empty entry as untyped. `failed`: the pop
// already made a fatal report, so the command reports nothing more.
struct Arg {
    Engine& engine;
    Value* owned = nullptr;
    const Value* v = &kNone;
    bool failed = false;
    Arg(Engine& e, ScriptContext& ctx, bool follow = true) : engine(e) {
        owned = ngetvar_checked(e, ctx, follow, failed);
        if (owned) v = owned;
    }
    // Adopts a value popped elsewhere.
    Arg(Engine& e, Value* adopt) : engine(e), owned(adopt) {
        if (owned) v = owned;
    }
    ~Arg() { pool_release(engine, owned); }
    Arg(const Arg&) = delete;
    Arg& operator=(const Arg&) = delete;
};

void set_frame_base_to_sp(ScriptContext& ctx) {
    ctx.frames[size_t(ctx.frame_count - 1)] = ctx.sp;
}

void cmd_goto(Engine& engine, ScriptContext& ctx) {
    Arg label(engine, ctx);
    if (label.failed) return;
    if (label.v->type == VT_LABEL) {
        ctx.code.pc = label.v->i;
    } else {
        script_fatal(engine, ctx, sjis("パラメータが変です"), "goto");
    }
}

void conditional_jump(Engine& engine, ScriptContext& ctx, bool when_zero, const char* place) {
    Arg condition(engine, ctx);
    Arg label(engine, ctx);
    if (condition.v->type != VT_INT || (condition.v->i == 0) != when_zero) return;
    if (label.failed) return;
    if (label.v->type == VT_LABEL) {
        ctx.code.pc = label.v->i;
        if (ctx.code.pc < 0) script_fatal(engine, ctx, sjis("飛び先がありません"), place);
    } else {
        script_fatal(engine, ctx, sjis("パラメータがありません"), place);
    }
}

void cmd_ifgoto(Engine& engine, ScriptContext& ctx) {
    conditional_jump(engine, ctx, true, "ifgoto");
}
void cmd_nifgoto(Engine& engine, ScriptContext& ctx) {
    conditional_jump(engine, ctx, false, "nifgoto");
}

void cmd_return(Engine& engine, ScriptContext& ctx) {
    if (ctx.depth < 1 || ctx.frame_count < 2) {
        script_fatal(engine, ctx, sjis("呼び出しのないreturnです"), "return");
        return;
    }
    --ctx.frame_count;
    ctx.code.pc = ctx.returns[size_t(--ctx.depth)];
}

void cmd_end(Engine&, ScriptContext& ctx) {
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

// Loads the script an argument names; a non-string argument is reported as
// an unreadable script named by its printed value.
bool load_named(Engine& engine, ScriptContext& target, ScriptContext& reporter, const Arg& name,
                const char* place) {
    if (name.failed) return false;
    if (name.v->type == VT_STRING) {
        const std::string_view text = string_text(engine, name.v);
        if (load_script(engine, target, text)) return true;
        script_fatal(engine, reporter, cannot_run(text), sjis(place));
        return false;
    }
    script_fatal(engine, reporter, cannot_run(format_value(engine, name.v, 0)), sjis(place));
    return false;
}

void cmd_chain(Engine& engine, ScriptContext& ctx) {
    Arg name(engine, ctx);
    load_named(engine, ctx, ctx, name, "ファイル実行(1)");
    reset_context(engine, ctx, true);
}

void cmd_exec(Engine& engine, ScriptContext& ctx) {
    int32_t slot = -1;
    for (int32_t s = 0; s < kContextSlots; ++s) {
        if (!engine.vm.context_table[size_t(s)]) {
            slot = s;
            break;
        }
    }
    if (slot < 0) {
        while (ctx.sp - ctx.frame_base() > 1) {
            Value* v = nullptr;
            pop_raw(ctx, v);
            pool_release(engine, v);
        }
        push_int(engine, ctx, -1);
        return;
    }
    ScriptContext& fresh = *create_context(engine, slot);
    while (ctx.sp - ctx.frame_base() > 1) {
        bool failed = false;
        Value* v = ngetvar_checked(engine, ctx, true, failed);
        push(fresh, v);
    }
    Value* name_value = nullptr;
    pop_raw(fresh, name_value);
    if (fresh.sp > 0) fresh.frames[size_t(fresh.frame_count++)] = fresh.sp;
    {
        const Arg name(engine, name_value);
        load_named(engine, fresh, ctx, name, "ファイル実行(2)");
    }
    fresh.own_index = slot;
    fresh.next_index = ctx.next_index;
    ctx.next_index = slot;
    push_int(engine, ctx, slot);
}

void cmd_ctxindex(Engine& engine, ScriptContext& ctx) {
    push_int(engine, ctx, ctx.own_index);
}

void cmd_lineno(Engine& engine, ScriptContext& ctx) {
    const int32_t n = ngetint(engine, ctx);
    if (n >= 0) {
        ctx.line = n;
    } else {
        push_int(engine, ctx, ctx.line);
    }
}

// scriptname and ctxtext: a string sets the text, anything else reads it.
void text_field(Engine& engine, ScriptContext& ctx, std::optional<std::string>& field) {
    Arg value(engine, ctx);
    if (value.v->type == VT_STRING) {
        field = std::string(string_text(engine, value.v));
    } else if (field) {
        push_string(engine, ctx, *field);
    } else {
        push_int(engine, ctx, -1);
    }
}

void cmd_scriptname(Engine& engine, ScriptContext& ctx) {
    text_field(engine, ctx, ctx.name);
}
void cmd_ctxtext(Engine& engine, ScriptContext& ctx) {
    text_field(engine, ctx, ctx.note);
}

void cmd_title(Engine& engine, ScriptContext& ctx) {
    Arg value(engine, ctx);
    if (value.v->type != VT_STRING) return;
    std::string_view text = string_text(engine, value.v);
    if (text.size() > 256) text = text.substr(0, 256);
    set_window_title(engine, text);
}

void cmd_argset(Engine& engine, ScriptContext& ctx) {
    SlotLoc slot = assign_slot(engine, ctx);
    if (!slot) {
        script_fatal(engine, ctx, sjis("代入先が変数になっていません"), sjis("引数代入エラー"));
    } else {
        bool failed = false;
        Value* v = ngetvar_checked(engine, ctx, false, failed);
        // The pop may have looked up array indices; find the slot again
        // through its location, which stays valid.
        Value** target = resolve_ref(engine, slot.where);
        if (target) {
            pool_release(engine, *target);
            *target = v;
        } else {
            pool_release(engine, v);
        }
    }
    set_frame_base_to_sp(ctx);
}

void cmd_dropframe(Engine& engine, ScriptContext& ctx) {
    if (ctx.depth < 1 || ctx.frame_count < 2) {
        script_fatal(engine, ctx, sjis("呼び出しのないdropframeです"), "dropframe");
        return;
    }
    --ctx.frame_count;
    while (ctx.sp > ctx.frame_base()) {
        Value* v = nullptr;
        pop_raw(ctx, v);
        pool_release(engine, v);
    }
    --ctx.depth;
}

void cmd_retaddr(Engine& engine, ScriptContext& ctx) {
    if (ctx.depth > 0) {
        Value* v = pool_alloc(engine);
        if (v) v->type = VT_LABEL, v->i = ctx.returns[size_t(ctx.depth - 1)];
        push(ctx, v);
    } else {
        push_int(engine, ctx, 0);
    }
}

void cmd_argcount(Engine& engine, ScriptContext& ctx) {
    // At the top level there is no caller frame: no arguments.
    const int32_t n = ctx.frame_count >= 2 ? ctx.frames[size_t(ctx.frame_count - 1)] -
                                                 ctx.frames[size_t(ctx.frame_count - 2)]
                                           : 0;
    push_int(engine, ctx, n);
}

void cmd_typeof(Engine& engine, ScriptContext& ctx) {
    Arg value(engine, ctx);
    push_int(engine, ctx, value.v->type);
}

void cmd_argref(Engine& engine, ScriptContext& ctx) {
    SlotLoc param = assign_slot(engine, ctx);
    if (!param) {
        script_fatal(engine, ctx, sjis("代入先が変数になっていません"), sjis("引数代入エラー"));
        set_frame_base_to_sp(ctx);
        return;
    }
    SlotLoc arg = assign_slot(engine, ctx);
    Value** target = resolve_ref(engine, param.where);
    if (!arg || !target) {
        script_fatal(engine, ctx, sjis("参照する引数が変数になっていません"),
                     sjis("引数代入エラー"));
    } else if (*target != *arg.slot) {
        pool_release(engine, *target);
        Value* ref = pool_alloc(engine);
        if (ref) {
            ref->type = VT_REFERENCE;
            ref->u = 0;
            engine.vm.pool.ref(ref) = arg.where;
        }
        *target = ref;
    }
    set_frame_base_to_sp(ctx);
}

void cmd_unref(Engine& engine, ScriptContext& ctx) {
    SlotLoc slot = body_slot(engine, ctx);
    if (slot && *slot.slot && (*slot.slot)->type == VT_REFERENCE) (*slot.slot)->type = VT_NONE;
}

void cmd_int(Engine& engine, ScriptContext& ctx) {
    push_int(engine, ctx, ngetint(engine, ctx));
}

void cmd_dim(Engine& engine, ScriptContext& ctx) {
    const int32_t n = ngetint(engine, ctx);
    const int32_t m = n < 0 ? ngetint(engine, ctx) : 0;
    VarBody* body = pop_body(engine, ctx, "ngetbody", nullptr, nullptr);
    if (body && !resize_body(engine, *body, n, m)) {
        script_fatal(engine, ctx, sjis_format("配列が確保できません(%d,%d)", n, m), "dim");
    }
}

void cmd_global(Engine& engine, ScriptContext& ctx) {
    Value* v = nullptr;
    if (!pop_raw(ctx, v)) {
        script_fatal(engine, ctx, sjis("変数名がありません"), "global");
        return;
    }
    if (!v || v->type != VT_VARIABLE) {
        pool_release(engine, v);
        script_fatal(engine, ctx, sjis("変数名ではありません"), "global");
        return;
    }
    const int32_t id = v->i;
    pool_release(engine, v);
    if (!VarStore::valid_id(id)) {
        script_fatal(engine, ctx, sjis_format("変数番号が範囲外です(%d)", id), "global");
        return;
    }
    if (!engine.vm.global_store.find(id)) engine.vm.global_store.create(id);
}

void cmd_dimsize(Engine& engine, ScriptContext& ctx) {
    const int32_t k = ngetint(engine, ctx);
    VarBody* body = pop_body(engine, ctx, "ngetbody", nullptr, nullptr);
    int32_t n = -1;
    if (body && k == 0) n = std::abs(body->dim1);
    if (body && k == 1) n = std::abs(body->dim2);
    push_int(engine, ctx, n);
}

// Moves every Value pointer that the stacks and stores hold from the old
// cell array to the new one.
void remap_values(Engine& engine, const Value* old_base, Value* new_base) {
    auto move = [&](Value*& v) {
        if (v) v = new_base + (v - old_base);
    };
    engine.vm.global_store.for_each_slot(move);
    for (auto& c : engine.vm.context_table) {
        if (!c) continue;
        c->locals.for_each_slot(move);
        for (int32_t i = 0; i < c->sp; ++i) move(c->stack[size_t(i)]);
    }
}

void cmd_poolsize(Engine& engine, ScriptContext& ctx) {
    const int32_t k = ngetint(engine, ctx);
    ValuePool& pool = engine.vm.pool;
    if (k == -2) {
        push_int(engine, ctx, pool.used_count());
    } else if (k == -1) {
        push_int(engine, ctx, pool.capacity());
    } else if (k >= 0) {
        // Values still held keep their cells: the pool is rebuilt around
        // them, or left as it is when one of them would not fit.
        const bool ok = pool.rebuild_keeping(k, [&](const Value* old_base, Value* new_base) {
            remap_values(engine, old_base, new_base);
        });
        if (!ok) {
            script_error(engine, ctx, sjis_format("変数領域の大きさを変えられません(%d)", k),
                         "poolsize");
        }
    }
}

constexpr CommandEntry kSystemCommands[] = {
    {0, "goto", cmd_goto},
    {1, "goto", cmd_goto},
    {2, "ifgoto", cmd_ifgoto},
    {3, "nifgoto", cmd_nifgoto},
    {17, "return", cmd_return},
    {18, "end", cmd_end},
    {19, "chain", cmd_chain},
    {20, "exec", cmd_exec},
    {21, "ctxindex", cmd_ctxindex},
    {22, "lineno", cmd_lineno},
    {23, "scriptname", cmd_scriptname},
    {24, "title", cmd_title},
    {25, "argset", cmd_argset},
    {26, "dropframe", cmd_dropframe},
    {27, "retaddr", cmd_retaddr},
    {28, "argcount", cmd_argcount},
    {29, "typeof", cmd_typeof},
    {30, "argref", cmd_argref},
    {31, "unref", cmd_unref},
    {32, "int", cmd_int},
    {33, "dim", cmd_dim},
    {34, "global", cmd_global},
    {35, "dimsize", cmd_dimsize},
    {36, "ctxtext", cmd_ctxtext},
    {37, "poolsize", cmd_poolsize},
};

}  // namespace

std::span<const CommandEntry> system_commands() {
    return kSystemCommands;
}

}  // namespace tarv
