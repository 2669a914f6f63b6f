// The command rows against the handler tables (every id named once, bound
// once, and the other way round), and the machine's popping of arguments by
// a row's signature, watched through the fake host.
#include "vm/command_set.h"

#include <set>
#include <string>

#include "commands/command_table.h"
#include "vm/command_args.h"
#include "vm/loader.h"
#include "vm/system_commands.h"
#include "vm/variables.h"
#include "vm/vm_fixture.h"

namespace tarv::test {
namespace {

TEST(CommandRows, IdsAndNamesAreUniqueAndEveryRowIsBound) {
    std::set<int32_t> ids, machine;
    std::set<std::string> names;
    for (const VmCommandBinding& b : system_commands()) machine.insert(b.id);
    const std::span<const CommandHandler> handlers = command_handlers();
    ASSERT_EQ(handlers.size(), command_rows().size());
    for (const CommandRow& row : command_rows()) {
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        // Ids 0 and 1 are the one command that has two ids.
        if (row.id != command_id::kGotoAlt) {
            EXPECT_TRUE(names.insert(row.name).second) << row.name;
        }
        if (row.signature) {
            EXPECT_LE(std::string(row.signature).size(), size_t(kMaxCommandArgs));
            EXPECT_EQ(std::string(row.signature).find_first_not_of("irvsbl"), std::string::npos)
                << row.name;
        }
        // Either the machine runs the row or the program binds it, never both.
        EXPECT_NE(machine.count(row.id) != 0, handlers[command_row_index(row)] != nullptr)
            << row.name;
    }
    EXPECT_STREQ(find_command_row(command_id::kGotoAlt)->name, "goto");

    // Every handler row of every table has a command row, and no id is
    // bound twice; handlers that pop their own arguments sit on rows that
    // say so, under the same name.
    std::set<int32_t> bound;
    for (const VmCommandBinding& b : system_commands()) {
        EXPECT_NE(find_command_row(b.id), nullptr) << b.id;
        EXPECT_TRUE(bound.insert(b.id).second) << b.id;
    }
    for (auto table :
         {string_commands(), input_commands(), text_commands(), sprite_commands(), frame_commands(),
          blend_commands(), file_commands(), sound_commands(), movie_commands()}) {
        for (const CommandBinding& b : table) {
            EXPECT_NE(find_command_row(b.id), nullptr) << b.id;
            EXPECT_TRUE(bound.insert(b.id).second) << b.id;
        }
    }
    EXPECT_EQ(bound, ids);
}

TEST(CommandRows, LookupByNameAndId) {
    EXPECT_EQ(find_command_row("rgb")->id, 159);
    EXPECT_EQ(find_command_row("goto")->id, command_id::kGotoAlt);  // the first id of a name
    EXPECT_EQ(find_command_row(20)->signature, nullptr);            // exec: any number of arguments
    EXPECT_STREQ(find_command_row(512)->signature, "iiii");
    EXPECT_EQ(find_command_row("nosuchcommand"), nullptr);
    EXPECT_EQ(find_command_row(4), nullptr);
    EXPECT_EQ(find_command_row(-1), nullptr);
}

// Records what a command received, by running `id` on the stack as it is.
struct Received {
    std::vector<int32_t> ints;
    std::vector<float> reals;
    std::vector<int32_t> types;
    bool ran = false;
};

class CommandArgsTest : public VmTest {
  protected:
    Received dispatch(int32_t id) {
        Received r;
        host.on_command = [&](const CommandRow& row, ScriptContext&, CommandArgs& a) {
            r.ran = true;
            for (int k = 0; row.signature && k < a.count(); ++k) {
                switch (row.signature[k]) {
                    case 'i':
                        r.ints.push_back(a.integer(k));
                        break;
                    case 'r':
                        r.reals.push_back(a.real(k));
                        break;
                    case 'v':
                        r.types.push_back(a.type(k));
                        break;
                    default:
                        break;
                }
            }
        };
        ctx->ended = false;
        dispatch_command(vm, *ctx, id);
        host.on_command = nullptr;
        return r;
    }
};

TEST_F(CommandArgsTest, ArgumentsArriveInPushOrder) {
    for (int32_t v : {1, 2, 3, 4, 5, 6}) push_int(vm, *ctx, v);
    const Received near = dispatch(find_command_row("near")->id);  // six integers
    EXPECT_TRUE(near.ran);
    EXPECT_EQ(near.ints, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ctx->sp, 0);  // all popped (the fake host runs no handler of this group)

    push_real(vm, *ctx, 2.5f);
    push_string(vm, *ctx, "7");  // a string converts to a number
    const Received atan2 = dispatch(find_command_row("atan2")->id);
    EXPECT_EQ(atan2.reals, (std::vector<float>{2.5f, 7.0f}));

    push_string(vm, *ctx, "text");
    push_int(vm, *ctx, 3);
    const Received asc = dispatch(find_command_row("asc")->id);  // value, integer
    EXPECT_EQ(asc.types, (std::vector<int32_t>{VT_STRING}));
    EXPECT_EQ(asc.ints, (std::vector<int32_t>{3}));
    EXPECT_EQ(ctx->sp, 0);
}

TEST_F(CommandArgsTest, AFailedReadStopsTheCommandAfterPoppingTheRest) {
    // rgb takes three integers; the middle one is a label, which is no number.
    const int32_t base = ctx->sp;
    push_int(vm, *ctx, 1);
    Value* label = pool_alloc(vm);
    label->type = VT_LABEL;
    label->i = 0;
    push(*ctx, label);
    push_int(vm, *ctx, 3);
    const int32_t live = vm.pool.live();
    const Received r = dispatch(find_command_row("rgb")->id);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(ctx->sp, base);             // all three were taken
    EXPECT_EQ(vm.pool.live(), live - 3);  // and released
    EXPECT_TRUE(ctx->ended);
    EXPECT_EQ(box_count(), 1u);  // one report, the getter's
    EXPECT_TRUE(has_symptom(box_text(0), "数値化できないパラメータです(ラベルオフセット)"));

    // Too few arguments: each missing one is reported, nothing runs.
    host.boxes.clear();
    push_int(vm, *ctx, 9);
    const Received short_of_one = dispatch(find_command_row("textopt")->id);
    EXPECT_FALSE(short_of_one.ran);
    EXPECT_EQ(ctx->sp, 0);
    ASSERT_EQ(box_count(), 1u);
    EXPECT_TRUE(has_symptom(box_text(0), "パラメータがたりません"));
}

TEST_F(CommandArgsTest, ValuesAreHeldUntilTheHandlerReturnsOrLetsThemGo) {
    push_string(vm, *ctx, "kept");
    const int32_t live = vm.pool.live();
    int32_t live_inside = -1;
    Value* taken = nullptr;
    host.on_command = [&](const CommandRow&, ScriptContext&, CommandArgs& a) {
        live_inside = vm.pool.live();
        taken = a.take_value(0);
        EXPECT_EQ(a.value(0), nullptr);
    };
    dispatch_command(vm, *ctx, find_command_row("strlen")->id);
    EXPECT_EQ(live_inside, live);  // popped but not yet released
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(string_text(vm, taken), "kept");
    EXPECT_EQ(vm.pool.live(), live);  // taken: the handler owns it
    pool_release(vm, taken);

    // Released early, a value's cell is the next one handed out.
    push_string(vm, *ctx, "early");
    const int32_t cell = vm.pool.index_of(top());
    int32_t reused = -1;
    host.on_command = [&](const CommandRow&, ScriptContext&, CommandArgs& a) {
        a.release(0);
        reused = vm.pool.index_of(vm.pool.alloc());
    };
    dispatch_command(vm, *ctx, find_command_row("strlen")->id);
    EXPECT_EQ(reused, cell);
}

TEST_F(CommandArgsTest, BodiesAndSlotsComeWithTheirIndices) {
    VarBody* row = vm.global_store.create(vm, 5);
    ASSERT_TRUE(resize_body(vm, *row, 3, 0));
    row->slots[2] = make_string(vm, "abc");
    const SlotLoc* seen = nullptr;
    SlotLoc slot;
    host.on_command = [&](const CommandRow& r, ScriptContext&, CommandArgs& a) {
        if (r.signature[0] == 'l') slot = a.slot(0);
        seen = &slot;
    };
    // mid: slot (variable 5, index 2), offset, code.
    push_int(vm, *ctx, 2);
    Value* var = pool_alloc(vm);
    var->type = VT_VARIABLE;
    var->i = 5;
    push(*ctx, var);
    push_int(vm, *ctx, 0);
    push_int(vm, *ctx, 'X');
    dispatch_command(vm, *ctx, find_command_row("mid")->id);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(slot.slot, &row->slots[2]);
    EXPECT_EQ(slot.where, (SlotRef{-1, 5, 2}));
    EXPECT_EQ(ctx->sp, 0);
}

TEST_F(VmTest, SystemCommandsRunWithoutTheHost) {
    // goto, ifgoto and return with plain arguments run in place, end is
    // dispatched; none of them reaches the host.
    Code c;
    c.label(16).cmd(command_id::kGoto);  // 0..9: jump over the next bytes
    while (c.here() < 16) c.byte(0x08);
    c.call(40);  // 16
    c.cmd(18);   // 21
    while (c.here() < 40) c.byte(0x08);
    c.label(0).i(1).cmd(command_id::kIfGoto);  // 40: taken on zero only
    c.byte(opcode::kShortReturn);
    run(c);
    EXPECT_TRUE(ctx->ended);
    EXPECT_EQ(box_count(), 0u);
    EXPECT_TRUE(host.commands_run.empty());
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(VmTest, TheMachineReachesTheOutsideOnlyThroughItsHost) {
    // A fault: logged box kind, one pump, then the quit request.
    Code bad;
    bad.byte(0x04);
    run(bad);
    ASSERT_EQ(box_count(), 1u);
    EXPECT_EQ(host.boxes[0].kind, VmBox::fault);
    EXPECT_EQ(box_title(0), "ゲームシステムの致命的なエラー");
    EXPECT_EQ(host.pumps, 1);
    EXPECT_EQ(host.quit, 2);

    // The title command hands at most 256 bytes to the host.
    host.quit = 0;
    Code t;
    const int32_t rec = 15;
    t.str(rec).cmd(24).cmd(18);
    while (t.here() < rec) t.byte(0x08);
    t.record(std::string(300, 'T'));
    run(t);
    EXPECT_EQ(host.title, std::string(256, 'T'));

    // The script clock is the host's.
    host.clock = 1234;
    host.files["obj\\x.o"] = {0x95};
    ScriptContext* other = create_context(vm, 2);
    ASSERT_TRUE(load_script(vm, *other, "x"));
    EXPECT_EQ(other->wake_time, 1234u);
}

}  // namespace
}  // namespace tarv::test
