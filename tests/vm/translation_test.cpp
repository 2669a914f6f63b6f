// The translated form against the reference interpreter: the same program
// run by both must leave identical machines after every step (stacks, pc,
// variables, pool cells and free-list order, boxes, dispatched commands).
// Hand-made cases cover the places where translation could go wrong;
// generated programs cover the rest.
#include "vm/translation.h"

#include <random>
#include <sstream>

#include "vm/statement_plan.h"
#include "vm/step_ops.h"
#include "vm/var_store.h"
#include "vm_fixture.h"

namespace tarv::test {

INSTANTIATE_TEST_SUITE_P(Forms, VmBoth, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Translated" : "Direct";
                         });

namespace {

constexpr int32_t kTitle = 24;  // a machine command: only a string reaches the host
constexpr int32_t kMark = 128;  // a command of the host's (abs), which the fake only records
constexpr uint8_t kShortIfGoto = 0xC1, kShortGoto = 0xC2, kShortReturn = 0xC3;

void describe_value(std::ostringstream& out, VmState& vm, const Value* v) {
    if (!v) {
        out << "-";
        return;
    }
    out << vm.pool.index_of(v) << ':' << v->type << ':' << v->u;
    if (v->type == VT_STRING) out << ":\"" << vm.pool.text(v) << '"';
}

void describe_store(std::ostringstream& out, VmState& vm, VarStore& store) {
    for (int32_t id = 0; id < kVarIds; ++id) {
        VarBody* b = store.find(id);
        if (!b) continue;
        out << " #" << id << '[' << b->dim1 << ',' << b->dim2 << "]=";
        for (const Value* v : b->slots) {
            describe_value(out, vm, v);
            out << ' ';
        }
    }
}

// Everything a script or the engine could observe of a machine.
std::string snapshot(FakeVm& m, ScriptContext& ctx) {
    VmState& vm = m.vm;
    std::ostringstream out;
    out << "pc " << ctx.code.pc << " ended " << ctx.ended << " line " << ctx.line << " quit "
        << m.host.quit << "\nstack";
    for (int32_t k = 0; k < ctx.sp; ++k) {
        out << ' ';
        describe_value(out, vm, ctx.stack[size_t(k)]);
    }
    out << "\ncalls";
    for (int32_t k = 0; k < ctx.depth; ++k) out << ' ' << ctx.returns[size_t(k)];
    out << " frames";
    for (int32_t k = 0; k < ctx.frame_count; ++k) out << ' ' << ctx.frames[size_t(k)];
    out << "\nlocals";
    describe_store(out, vm, ctx.locals);
    out << "\nglobals";
    describe_store(out, vm, vm.global_store);
    out << "\npool live " << vm.pool.live() << " used " << vm.pool.used_count() << " free";
    for (int32_t i : vm.pool.free_list()) out << ' ' << i;
    out << "\nboxes";
    for (const auto& b : m.host.boxes) out << " [" << b.title_utf8 << "|" << b.text_utf8 << "]";
    out << "\ncommands";
    for (int32_t id : m.host.commands_run) out << ' ' << id;
    out << "\ntitle " << m.host.title << '\n';
    return out.str();
}

// Runs `image` on both forms step by step; returns the steps run, and fails
// the test at the first step after which the machines differ.
// The pool is small so that comparing its free lists stays cheap.
int run_both(const std::vector<uint8_t>& image, int max_steps, int32_t pool_cells = 512,
             int32_t start = 0) {
    FakeVm machines[2];
    ScriptContext* ctxs[2];
    for (int k = 0; k < 2; ++k) {
        VmState& vm = machines[k].vm;
        vm.translated = k == 0;
        vm.pool.build(pool_cells);
        ctxs[k] = create_context(vm, 0);
        own_image(ctxs[k]->code, image);
        ctxs[k]->code.pc = start;
        ctxs[k]->ended = false;
        ctxs[k]->name = "diff";
        ctxs[k]->line = -1;
    }
    int steps = 0;
    for (; steps < max_steps; ++steps) {
        if (ctxs[0]->ended || machines[0].host.quit) break;
        const int r0 = run_step(machines[0].vm, *ctxs[0]);
        const int r1 = run_step(machines[1].vm, *ctxs[1]);
        const std::string a = snapshot(machines[0], *ctxs[0]);
        const std::string b = snapshot(machines[1], *ctxs[1]);
        if (r0 != r1 || a != b) {
            ADD_FAILURE() << "the forms differ after step " << steps << "\n--- translated\n"
                          << a << "--- direct\n"
                          << b;
            return -1;
        }
    }
    return steps;
}

// --- hand-made cases -------------------------------------------------------

TEST(Translation, FusedStatementsKeepCellsAndFaults) {
    Code c;
    c.var(1).i(5).op(kAssign).op(kEnd);                    // x = 5
    c.var(2).var(1).i(7).op(kMul).op(kAssign).op(kEnd);    // y = x * 7
    c.var(1).var(1).var(2).op(kAdd).op(kAssign).op(kEnd);  // x = x + y
    c.var(3).r(1.5f).op(kAssign).op(kEnd);                 // a real: not fused
    c.var(4).var(3).i(2).op(kAdd).op(kAssign).op(kEnd);    // real operand: plain path
    c.var(5).var(9).op(kAssign).op(kEnd);                  // unknown variable: the fault
    EXPECT_GT(run_both(c.bytes, 10), 0);
}

TEST(Translation, StatementsThatDoNotEndTheStackStayPlain) {
    Code c;
    c.i(99);                             // left below the statement
    c.var(1).i(5).op(kAssign).op(kEnd);  // end of statement with more below
    c.var(2).i(1).i(2).op(kAdd).op(kAssign).op(kEnd);
    c.cmd(kTitle);
    EXPECT_GT(run_both(c.bytes, 10), 0);
}

TEST(Translation, BranchesAndJumps) {
    Code c;
    c.var(1).i(0).op(kAssign).op(kEnd);
    const int32_t top = c.here();
    c.var(1).var(1).i(1).op(kAdd).op(kAssign).op(kEnd);
    c.label(top).var(1).i(10).op(kGe).op(kShortIfGoto);  // loop while x < 10
    const int32_t patch = c.here() + 1;
    c.label(0).var(1).i(10).op(kEq).cmd(3);  // nifgoto forward when x == 10
    c.byte(0xFF);                            // skipped: no such opcode
    c.patch32(patch, uint32_t(c.here()));
    const int32_t after = c.here();
    c.label(after + 6).op(kShortGoto);               // jump to the next instruction
    c.label(-5).i(0).i(0).op(kEq).op(kShortIfGoto);  // a negative label: the general code
    EXPECT_GT(run_both(c.bytes, 100), 12);
}

TEST(Translation, EntriesIntoTheMiddleOfStatementsAndInstructions) {
    Code c;
    c.var(1).i(0x00C3D3D2).op(kAssign).op(kEnd);  // operand bytes that decode as opcodes
    const int32_t inside = 6;                     // two bytes into the pushed operand
    c.var(2).var(1).i(3).op(kAdd).op(kAssign).op(kEnd);
    const int32_t middle = c.here() - 7;  // the push of 3 inside the statement above
    c.i(0).cmd(kTitle);
    EXPECT_GT(run_both(c.bytes, 10, 512, inside), 0);
    EXPECT_GT(run_both(c.bytes, 10, 512, middle), 0);
    // A computed label: the offset after a label plus 5 lands inside code.
    Code d;
    d.label(0).i(5).op(kAdd).op(kShortGoto);
    d.i(1).i(2).cmd(kTitle);
    EXPECT_GT(run_both(d.bytes, 10), 0);
}

TEST(Translation, CodeBetweenStringRecordsAndCutOperands) {
    Code c;
    const int32_t jump = c.here() + 1;
    c.label(0).op(kShortGoto);
    const int32_t text = c.record(std::string("v=\x07") + "0001!");
    c.patch32(jump, uint32_t(c.here()));
    c.var(1).i(4).op(kAssign).op(kEnd);
    c.str(text).cmd(kTitle);
    c.call(c.here() + 5 + 5);
    c.cmd(kTitle);
    c.byte(0x00).byte(0x01);  // a push whose operand runs past the image
    EXPECT_GT(run_both(c.bytes, 10), 2);
}

// Records without embeds are copied straight from the image; the copy must
// stop where expansion stops: at the record's end, the image's end or the
// expansion limit, keep zero bytes, and any embed byte sends the record the
// general way.
TEST(Translation, PlainStringRecordsExpandAsBefore) {
    Code c;
    const int32_t jump = c.here() + 1;
    c.label(0).op(kShortGoto);
    const int32_t plain = c.record("plain text");
    const int32_t empty = c.record("");
    const int32_t zero = c.record(std::string("a\0b", 3));
    const int32_t embed = c.record(std::string("x=\x09!"));   // pops a value
    const int32_t longer = c.record(std::string(3000, 'a'));  // past the limit
    const int32_t limit = c.record(std::string(2047, 'b'));
    // Long records: one with an embed at its end, one with an embed just after it.
    const int32_t long_embed = c.record(std::string(100, 'c') + "\x07" + "0001");
    const int32_t long_plain = c.record(std::string(100, 'd'));
    c.record(
        "\x07"
        "0001");
    c.patch32(jump, uint32_t(c.here()));
    c.var(1).str(plain).op(kAssign).op(kEnd);
    c.var(2).str(empty).op(kAssign).op(kEnd);
    c.var(3).i(7).str(embed).op(kAssign).op(kEnd);
    c.var(4).str(longer).op(kAssign).op(kEnd);
    c.var(5).str(-1).op(kAssign).op(kEnd);  // no record there
    c.var(6).str(zero).op(kAssign).op(kEnd);
    c.var(7).str(limit).op(kAssign).op(kEnd);
    c.var(10).str(long_embed).op(kAssign).op(kEnd);
    c.var(11).str(long_plain).op(kAssign).op(kEnd);
    c.var(8).str(c.here() - 1).op(kAssign).op(kEnd);  // a record's length cut by the end
    const int32_t cut = c.here() + 22;                // a record running past the image
    c.var(9).str(cut).op(kAssign).op(kEnd);
    c.str(cut).cmd(kTitle);
    c.u16(40).byte('z').byte(0).byte('z');
    EXPECT_GT(run_both(c.bytes, 4), 0);
    // The values themselves, as the reference interpreter makes them.
    FakeVm m;
    ScriptContext& ctx = *create_context(m.vm, 0);
    own_image(ctx.code, c.bytes);
    ctx.ended = false;
    run_step(m.vm, ctx);
    run_step(m.vm, ctx);
    auto text = [&](int32_t id) { return m.vm.pool.text(ctx.locals.find(id)->slots[0]); };
    EXPECT_EQ(text(1), "plain text");
    EXPECT_EQ(text(2), "");
    EXPECT_EQ(text(6), std::string("a\0b", 3));
    EXPECT_EQ(text(4), std::string(2047, 'a'));
    EXPECT_EQ(text(7), std::string(2047, 'b'));
    EXPECT_EQ(text(9), std::string("z\0z", 3));
    EXPECT_EQ(text(10), std::string(100, 'c') + "plain text");
    EXPECT_EQ(text(11), std::string(100, 'd'));
}

TEST(Translation, PoolExhaustionInsideAFusedStatement) {
    for (int32_t cells = 1; cells <= 6; ++cells) {
        Code c;
        c.var(1).i(1).op(kAssign).op(kEnd);
        c.var(2).var(1).i(2).op(kAdd).op(kAssign).op(kEnd);
        c.label(0).var(2).i(3).op(kLt).op(kShortIfGoto);
        c.cmd(kTitle);
        SCOPED_TRACE(cells);
        EXPECT_GT(run_both(c.bytes, 10, cells), 0);
    }
}

TEST(Translation, ReplacedBytesAreTranslatedAgain) {
    FakeVm m;
    ScriptContext& ctx = *create_context(m.vm, 0);
    Code one, two;
    one.var(1).i(1).op(kAssign).op(kEnd).i(0).cmd(kTitle);
    two.var(1).i(2).op(kAssign).op(kEnd).i(0).cmd(kTitle);
    own_image(ctx.code, one.bytes);
    ctx.ended = false;
    run_step(m.vm, ctx);
    EXPECT_EQ(ctx.locals.find(1)->slots[0]->i, 1);
    // Same size, possibly the same buffer: the old translation must not run.
    ctx.code.owned = two.bytes;
    ctx.code.data = ctx.code.owned.data();
    ctx.code.pc = 0;
    ctx.code.translation = translate_image(one.bytes.data(), 1);  // stale on purpose
    run_step(m.vm, ctx);
    EXPECT_FALSE(m.host.quit);
    EXPECT_EQ(ctx.locals.find(1)->slots[0]->i, 2);
}

TEST(Translation, CachedImagesShareOneTranslation) {
    FakeVm m;
    Code c;
    c.var(1).i(1).op(kAssign).op(kEnd).cmd(kTitle);
    m.host.files["obj\\a.o"] = c.bytes;
    CodeImage first, second;
    ASSERT_TRUE(cache_open(m.vm, first, "obj\\a.o"));
    ASSERT_TRUE(cache_open(m.vm, second, "obj\\a.o"));
    ASSERT_TRUE(first.translation);
    EXPECT_EQ(first.translation, second.translation);
    EXPECT_EQ(first.translation->data, first.data);
    EXPECT_GE(first.translation->entry[0], 0);
}

// Contexts remember the slots their fused statements read and write; a body
// created, reshaped or freed by anyone (here another context) must be looked
// up again, or the write lands in a slot array that no longer exists.
TEST(Translation, RememberedSlotsFollowBodiesOtherContextsChange) {
    constexpr int32_t kDim = 33, kGlobal = 34;
    FakeVm m;
    ScriptContext& a = *create_context(m.vm, 0);
    ScriptContext& b = *create_context(m.vm, 1);
    Code ca, cb;
    ca.var(1).cmd(kGlobal);                                // global 1
    ca.var(1).i(5).op(kAssign).op(kEnd).i(0).cmd(kTitle);  // 1 = 5
    ca.var(1).var(1).i(1).op(kAdd).op(kAssign).op(kEnd);   // 1 = 1 + 1 (remembered)
    ca.i(0).cmd(kTitle);
    ca.var(1).i(9).op(kAssign).op(kEnd);                  // after b reshaped 1
    ca.var(2).var(1).i(1).op(kAdd).op(kAssign).op(kEnd);  // 2 = 1 + 1
    ca.i(0).cmd(kTitle);
    cb.var(1).i(4).cmd(kDim).var(1).i(0).cmd(kDim);  // a row of 4, then a scalar again
    own_image(a.code, ca.bytes);
    own_image(b.code, cb.bytes);
    a.ended = b.ended = false;
    run_step(m.vm, a);  // global 1
    run_step(m.vm, a);  // 1 = 5
    run_step(m.vm, a);  // 1 = 6
    for (int k = 0; k < 2; ++k) run_step(m.vm, b);
    ASSERT_FALSE(m.host.quit);
    ASSERT_EQ(m.vm.global_store.find(1)->dim1, 0);
    for (int k = 0; k < 20 && !a.ended && !m.host.quit; ++k) run_step(m.vm, a);
    ASSERT_TRUE(m.vm.global_store.find(1)->slots[0]);
    EXPECT_EQ(m.vm.global_store.find(1)->slots[0]->i, 9);
    ASSERT_TRUE(a.locals.find(2) && a.locals.find(2)->slots[0]);
    EXPECT_EQ(a.locals.find(2)->slots[0]->i, 10);
}

// Statements over array elements run planned once the array exists; the
// plan follows the array when it is re-dimensioned (a grid, a row, a scalar:
// the same bytes then pop different indices, here leaving one behind), and
// elements used as indices and indices out of range run as the plain
// instructions do, faults included.
TEST(Translation, ArrayStatementsRunPlannedAndFollowTheirShapes) {
    constexpr int32_t kDim = 33, kEndScript = 18;
    Code c;
    c.var(8).i(4).i(-4).cmd(kDim);  // grid 8: 4 x 4
    c.var(7).i(4).cmd(kDim);        // row 7: 4 long
    for (int32_t k = 0; k < 16; ++k) c.i(k / 4).i(k % 4).var(8).i(k).op(kAssign).op(kEnd);
    for (int32_t k = 0; k < 4; ++k) c.i(k).var(7).i(3 - k).op(kAssign).op(kEnd);
    c.var(6).i(0).op(kAssign).op(kEnd);
    c.var(1).i(0).op(kAssign).op(kEnd);
    const int32_t top = c.here();
    c.var(2).var(1).i(3).op(kAnd).op(kAssign).op(kEnd);                // x = i & 3
    c.var(3).var(1).i(2).op(kShr).i(3).op(kAnd).op(kAssign).op(kEnd);  // y = (i >> 2) & 3
    const int32_t planned = c.here();
    c.var(3).var(2).var(8);                  // grid[x, y] =
    c.var(3).var(2).var(8).var(1).op(kAdd);  //   grid[x, y] + i
    c.op(kAssign).op(kEnd);
    c.var(4).var(3).var(2).var(7).var(8);  // 4 = grid[row[x], y]: an element as an index
    c.op(kAssign).op(kEnd);
    c.var(1).var(1).i(1).op(kAdd).op(kAssign).op(kEnd);
    c.label(top).var(1).i(16).op(kGe).op(kShortIfGoto);
    c.i(0).cmd(kMark);
    const int32_t again = c.here() + 1;
    c.label(0).var(6).i(1).op(kNe).op(kShortIfGoto);          // the second time round: the end
    c.var(8).i(2).cmd(kDim);                                  // grid 8 becomes a row of 2
    c.var(5).i(1).var(8).i(7).op(kAdd).op(kAssign).op(kEnd);  // 5 = row8[1] + 7
    c.var(6).i(1).op(kAssign).op(kEnd);
    c.var(2).i(1).op(kAssign).op(kEnd);
    c.i(0).cmd(kTitle);
    c.label(planned).op(kShortGoto);  // the same bytes now index a row: 8[x] = 8[x] + i ...
    c.patch32(again, uint32_t(c.here()));
    c.var(5).i(3).var(7).i(5).var(8).op(kAdd).op(kAssign).op(kEnd);  // 8[5]: out of range
    c.cmd(kEndScript);
    EXPECT_GT(run_both(c.bytes, 400), 20);  // ends in the row's index fault

    FakeVm m;
    ScriptContext& ctx = *create_context(m.vm, 0);
    own_image(ctx.code, c.bytes);
    ctx.ended = false;
    for (int k = 0; k < 40 && m.host.commands_run.empty(); ++k) run_step(m.vm, ctx);  // to the mark
    const Translation& t = *ctx.code.translation;
    const TInsn& in = t.code[size_t(t.entry[size_t(planned)])];
    ASSERT_EQ(in.op, TOp::kPlanned);
    ASSERT_TRUE(t.plans[in.x]);
    EXPECT_TRUE(t.plans[in.x]->ok);
    EXPECT_EQ(ctx.locals.find(8)->slots[3 * 4 + 3]->i, 15 + 15);  // x 3, y 3 at i = 15
}

// Contexts taking turns on one cached image share its translation, and so
// its fused statements and plans: each turn finds the other context's slots
// and plan and must make its own (or, once that happens too often, run the
// plain instructions), with the same results as the reference interpreter.
TEST(Translation, ContextsTakingTurnsOnSharedCode) {
    constexpr int32_t kDim = 33, kEndScript = 18;
    Code c;
    c.var(8).i(3).i(-3).cmd(kDim);
    for (int32_t k = 0; k < 9; ++k) c.i(k / 3).i(k % 3).var(8).i(k).op(kAssign).op(kEnd);
    c.var(1).i(0).op(kAssign).op(kEnd);
    const int32_t top = c.here();
    c.var(2).var(1).i(3).op(kMod).op(kAssign).op(kEnd);  // x = i % 3 (plain: % can fault)
    c.var(3).var(1).i(2).op(kShr).i(3).op(kAnd).op(kAssign).op(kEnd);
    c.label(0);  // y < 3, else skip the element
    const int32_t skip_at = c.here() - 4;
    c.var(3).i(3).op(kLt).op(kShortIfGoto);
    c.var(3).var(2).var(8).var(3).var(2).var(8).var(1).op(kAdd).op(kAssign).op(kEnd);
    c.patch32(skip_at, uint32_t(c.here()));
    c.var(1).var(1).i(1).op(kAdd).op(kAssign).op(kEnd);
    c.label(top).var(1).i(200).op(kGe).op(kShortIfGoto);
    c.cmd(kEndScript);

    FakeVm machines[2];
    ScriptContext* ctxs[2][2];
    for (int form = 0; form < 2; ++form) {
        VmState& vm = machines[form].vm;
        vm.translated = form == 0;
        vm.pool.build(512);  // a short free list keeps the comparisons quick
        machines[form].host.files["obj\\a.o"] = c.bytes;
        for (int k = 0; k < 2; ++k) {
            ctxs[form][k] = create_context(vm, k);
            ASSERT_TRUE(cache_open(vm, ctxs[form][k]->code, "obj\\a.o"));
            ctxs[form][k]->ended = false;
        }
    }
    for (int step = 0; step < 2000 && !ctxs[0][1]->ended; ++step) {
        for (int form = 0; form < 2; ++form) {
            for (int k = 0; k < 2; ++k) {
                if (!ctxs[form][k]->ended) run_step(machines[form].vm, *ctxs[form][k]);
            }
        }
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(snapshot(machines[0], *ctxs[0][k]), snapshot(machines[1], *ctxs[1][k]))
                << "context " << k << " after step " << step;
        }
    }
    ASSERT_TRUE(ctxs[0][0]->ended && ctxs[0][1]->ended);
    EXPECT_FALSE(machines[0].host.quit);
    // Element (2, 2) gets every i with i % 3 == 2 and (i >> 2) & 3 == 2 below 200.
    int32_t sum = 8;
    for (int32_t i = 0; i < 200; ++i) sum += i % 3 == 2 && ((i >> 2) & 3) == 2 ? i : 0;
    EXPECT_EQ(ctxs[0][1]->locals.find(8)->slots[8]->i, sum);
}

// --- operators in place ----------------------------------------------------
// Both forms share the operators' in-place paths, so these compare them with
// the general operator itself: the same machine before, the same machine
// after, whichever way the operands stand on the stack.

enum class Operand {
    text,            // a string cell
    local_text,      // a local variable holding a string
    global_text,     // a global variable holding a string
    reference,       // a variable holding a reference to a string variable
    element,         // a row element holding a string (its index pushed first)
    local_int,       // a local variable holding an integer
    int_cell,        // an integer cell
    int_reference,   // a variable holding a reference to an integer variable
    lost_reference,  // a reference to a variable that does not exist (a fault)
    empty_slot,      // a variable without a value (a fault)
    unknown,         // no such variable (a fault)
};
constexpr Operand kOperands[] = {
    Operand::text,           Operand::local_text, Operand::global_text, Operand::reference,
    Operand::element,        Operand::local_int,  Operand::int_cell,    Operand::int_reference,
    Operand::lost_reference, Operand::empty_slot, Operand::unknown,
};

// Gives the context an operand of `kind` and pushes it; variables take ids
// from `id` on.
void push_operand(VmState& vm, ScriptContext& ctx, Operand kind, const std::string& text,
                  int32_t& id) {
    auto local = [&](Value* value) {
        VarBody* body = ctx.locals.create(vm, id);
        body->slots[0] = value;
        return id++;
    };
    auto reference_to = [&](int32_t target) {
        Value* ref = pool_alloc(vm);
        ref->type = VT_REFERENCE;
        ref->u = 0;
        vm.pool.ref(ref) = SlotRef{ctx.own_index, target, 0};
        step_ops::push_cell(vm, ctx, VT_VARIABLE, uint32_t(local(ref)));
    };
    switch (kind) {
        case Operand::text:
            step_ops::push_text(vm, ctx, text);
            return;
        case Operand::local_text:
            step_ops::push_cell(vm, ctx, VT_VARIABLE, uint32_t(local(make_string(vm, text))));
            return;
        case Operand::global_text: {
            VarBody* body = vm.global_store.create(vm, id);
            body->slots[0] = make_string(vm, text);
            step_ops::push_cell(vm, ctx, VT_VARIABLE, uint32_t(id++));
            return;
        }
        case Operand::reference:
            reference_to(local(make_string(vm, text)));
            return;
        case Operand::int_reference:
            reference_to(local(make_int(vm, -3)));
            return;
        case Operand::lost_reference:
            reference_to(1500);
            return;
        case Operand::element: {
            const int32_t row = local(nullptr);
            VarBody* body = ctx.locals.find(row);
            body->dim1 = 2;
            body->slots.assign(2, nullptr);
            body->slots[1] = make_string(vm, text);
            step_ops::push_cell(vm, ctx, VT_INT, 1);
            step_ops::push_cell(vm, ctx, VT_VARIABLE, uint32_t(row));
            return;
        }
        case Operand::local_int:
            step_ops::push_cell(vm, ctx, VT_VARIABLE, uint32_t(local(make_int(vm, 7))));
            return;
        case Operand::int_cell:
            step_ops::push_cell(vm, ctx, VT_INT, 7);
            return;
        case Operand::empty_slot:
            step_ops::push_cell(vm, ctx, VT_VARIABLE, uint32_t(local(nullptr)));
            return;
        case Operand::unknown:
            step_ops::push_cell(vm, ctx, VT_VARIABLE, 2000);
            return;
    }
}

struct OperatorCase {
    Operand a, b;
    std::string ta, tb;
    int op;
};

// A machine with the case's operands on the stack, its pool `extra` cells
// larger than they need (0: the result finds the pool exhausted).
struct OperatorMachine {
    FakeVm fake;
    ScriptContext* ctx = nullptr;

    OperatorMachine(const OperatorCase& c, int32_t cells) {
        fake.vm.pool.build(cells);
        ctx = create_context(fake.vm, 0);
        ctx->ended = false;
        ctx->name = "ops";
        ctx->line = -1;
        int32_t id = 1;
        push_operand(fake.vm, *ctx, c.a, c.ta, id);
        push_operand(fake.vm, *ctx, c.b, c.tb, id);
    }
};

TEST(OperatorsInPlace, StringAndIntegerOperandsMatchTheGeneralOperator) {
    const std::pair<std::string, std::string> texts[] = {
        {"ab", "cd"},
        {"", ""},
        {"abc", "ab"},
        {std::string("ab\0x", 4), "ab"},  // read up to the zero
        {"ab", std::string("ab\0y", 4)},
        {"\xff", "a"},                                       // bytes compare unsigned
        {std::string(40, 'q'), std::string(40, 'q') + "r"},  // past the short scan
    };
    const int ops[] = {kOpAdd, kOpEq,  kOpNe,  kOpGe,         kOpLe,       kOpGt,
                       kOpLt,  kOpSub, kOpMul, kOpMod,        kOpShl,      kOpShr,
                       kOpAnd, kOpOr,  kOpXor, kOpLogicalAnd, kOpLogicalOr};
    constexpr int kTextOps = 8;  // the ones that take strings, and one that does not
    auto holds_text = [](Operand k) { return k <= Operand::element; };
    int compared = 0;
    for (const auto& [ta, tb] : texts) {
        const bool first = &ta == &texts[0].first;
        for (Operand a : kOperands) {
            for (Operand b : kOperands) {
                // Other texts only where both operands are texts.
                if (!first && !(holds_text(a) && holds_text(b))) continue;
                for (int k = 0; k < (first ? int(std::size(ops)) : kTextOps); ++k) {
                    const OperatorCase c{a, b, ta, tb, ops[k]};
                    // The cells the operands take, then no room and one cell
                    // of room for the result.
                    const int32_t needed = OperatorMachine(c, 64).fake.vm.pool.live();
                    for (int32_t extra = 0; extra <= 1; ++extra) {
                        OperatorMachine fast(c, needed + extra), general(c, needed + extra);
                        step_ops::operate(fast.fake.vm, *fast.ctx, c.op);
                        evaluate_operator(general.fake.vm, *general.ctx, c.op);
                        const std::string x = snapshot(fast.fake, *fast.ctx);
                        const std::string y = snapshot(general.fake, *general.ctx);
                        if (x != y) {
                            ADD_FAILURE() << "operator " << c.op << " operands " << int(a) << ", "
                                          << int(b) << " room " << extra << "\n--- in place\n"
                                          << x << "--- general\n"
                                          << y;
                            return;
                        }
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 4000);
}

// --- generated programs ----------------------------------------------------

// Random programs over scalars (ids 1..6, 9 and 10 global), a row (id 7, 4
// long) and a grid (id 8, 3 x 3): statements with every operator and value
// kind, array reads and writes, records with and without embeds, string
// operators on texts held by cells, variables and references, forward
// branches, counted loops, calls with arguments, commands, and now and then
// a fault.
class ProgramMaker {
  public:
    explicit ProgramMaker(uint32_t seed) : rng_(seed) {}

    std::vector<uint8_t> make() {
        c_ = Code();
        subs_.clear();
        c_.var(9).op(0xC0).var(10).op(0xC0);  // two globals
        c_.var(7).i(4).cmd(33);               // dim row 4
        c_.var(8).i(3).i(-3).cmd(33);         // dim grid 3 x 3
        for (int32_t id : {1, 2, 3, 4, 5, 6, 9, 10}) c_.var(id).i(pick(-3, 9)).op(kAssign).op(kEnd);
        for (int32_t k = 0; k < 4; ++k) {
            if (chance(80)) c_.i(k).var(7).i(pick(-1, 4)).op(kAssign).op(kEnd);
        }
        for (int32_t k = 0; k < 9; ++k) {
            if (chance(80)) c_.i(k / 3).i(k % 3).var(8).i(pick(-1, 3)).op(kAssign).op(kEnd);
        }
        const int n = pick(5, 40);
        for (int k = 0; k < n; ++k) statement(2);
        c_.cmd(18);  // end
        for (auto& [at, sub] : subs_) {
            c_.patch32(at, uint32_t(c_.here()));
            subroutine(sub);
        }
        return c_.bytes;
    }

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int percent) { return pick(0, 99) < percent; }

    void scalar_push() { c_.var(pick(0, 7) == 0 ? 9 : pick(1, 6)); }

    void operand() {
        switch (pick(0, 9)) {
            case 0:
                c_.i(pick(-100000, 100000));
                break;
            case 1:
                c_.byte(0x20).byte(uint8_t(pick(0, 255)));
                break;
            case 2:
                c_.byte(uint8_t(0xD0 + pick(0, 4)));
                break;
            case 3:
                c_.r(float(pick(-50, 50)) / 4.0f);
                break;
            case 4:
                string_push();
                break;
            case 5:  // a row element
                c_.i(chance(5) ? 4 : pick(0, 3)).var(7);
                break;
            case 6:  // a grid element
                c_.i(pick(0, 2)).i(chance(5) ? 3 : pick(0, 2)).var(8);
                break;
            default:
                scalar_push();
                break;
        }
    }

    // Records without embeds (short, empty, with a zero byte, past the
    // expansion limit) and with them.
    void string_push() {
        static const char* const plain[] = {"s", "", "ab", "abcd", "b"};
        std::string text = plain[pick(0, 4)];
        if (chance(10)) text += std::string("z\0z", 3);
        if (chance(2)) text += std::string(2100, 'L');
        if (chance(30)) text += std::string("\x07") + "000" + char('0' + pick(1, 6));
        if (chance(20)) {
            c_.i(pick(0, 9));  // popped by the embed
            text += "\x09";
        }
        const int32_t jump = c_.here() + 1;
        c_.label(0).op(kShortGoto);
        const int32_t record = c_.record(text);
        c_.patch32(jump, uint32_t(c_.here()));
        c_.str(record);
    }

    // A string or a scalar (which may hold one).
    void text_operand() { chance(50) ? string_push() : scalar_push(); }

    void string_operator() {
        static const uint8_t ops[] = {kAdd, kAdd, kEq, kNe, kGt, kLt, kGe, kLe};
        c_.op(ops[pick(0, int(std::size(ops)) - 1)]);
    }

    void binary_operator() {
        static const uint8_t ops[] = {0x80, 0x81, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A,
                                      0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x9D};
        c_.op(ops[pick(0, int(std::size(ops)) - 1)]);
    }

    void target() {
        switch (pick(0, 5)) {
            case 0:
                c_.i(pick(0, 3)).var(7);
                break;
            case 1:
                c_.i(pick(0, 2)).i(pick(0, 2)).var(8);
                break;
            default:
                scalar_push();
                break;
        }
    }

    // An index: a constant in range now and then out of it, a variable, or
    // an element of the row.
    void index(int limit) {
        switch (pick(0, 5)) {
            case 0:
                c_.var(pick(1, 6));
                break;
            case 1:
                c_.i(pick(0, 3)).var(7);
                break;
            default:
                c_.i(chance(5) ? limit : pick(0, limit - 1));
                break;
        }
    }

    // An integer expression of up to `depth` operators over constants,
    // scalars and elements (with indices that are themselves variables or
    // elements), mostly with the operators that never fault.
    void expression(int depth) {
        if (depth == 0 || chance(25)) {
            switch (pick(0, 6)) {
                case 0:
                    c_.i(pick(-20, 20));
                    break;
                case 1:
                    index(4);
                    c_.var(7);
                    break;
                case 2:
                    index(3);  // y
                    index(3);  // x
                    c_.var(8);
                    break;
                default:
                    c_.var(pick(1, 6));
                    break;
            }
            return;
        }
        expression(depth - 1);
        expression(depth - 1);
        if (chance(90)) {
            c_.op(uint8_t(opcode::kOperatorFirst + kFusedOperators[pick(0, 15)]));
        } else {
            binary_operator();
        }
    }

    void element_target() {
        if (chance(50)) {
            index(4);
            c_.var(7);
        } else {
            index(3);
            index(3);
            c_.var(8);
        }
    }

    // Plain integer operands most of the time, so that fused forms run.
    void simple_operand() {
        if (chance(70)) {
            chance(50) ? c_.i(pick(-20, 20)) : c_.var(pick(1, 6));
        } else {
            operand();
        }
    }

    void statement(int depth) {
        switch (pick(0, 19)) {
            case 0:
            case 1:
            case 2:  // x = a op b
                target();
                simple_operand();
                simple_operand();
                binary_operator();
                c_.op(kAssign).op(kEnd);
                break;
            case 3:  // x = a
                target();
                simple_operand();
                c_.op(kAssign).op(kEnd);
                break;
            case 4:  // x++, x += a, -a
                target();
                if (chance(50)) {
                    c_.op(kInc);
                } else {
                    simple_operand();
                    c_.op(kAddAssign);
                }
                c_.op(kEnd);
                break;
            case 5:  // a forward branch over one statement
            {
                c_.label(0);
                const int32_t at = c_.here() - 4;
                simple_operand();
                simple_operand();
                binary_operator();
                chance(50) ? c_.op(kShortIfGoto) : c_.cmd(chance(50) ? 2 : 3);
                if (depth > 0) statement(depth - 1);
                c_.patch32(at, uint32_t(c_.here()));
                break;
            }
            case 6:  // a counted loop on variable 5
            {
                if (depth == 0) break;
                c_.var(5).i(0).op(kAssign).op(kEnd);
                const int32_t top = c_.here();
                statement(depth - 1);
                c_.var(5).var(5).i(1).op(kAdd).op(kAssign).op(kEnd);
                c_.label(top).var(5).i(pick(1, 6)).op(kGe).op(kShortIfGoto);
                break;
            }
            case 7:  // a command with a value
                operand();
                c_.cmd(kTitle);
                break;
            case 8:  // a call with arguments
            {
                const int args = pick(0, 2);
                for (int k = 0; k < args; ++k) simple_operand();
                c_.byte(0x06);
                subs_.push_back({c_.here(), args});
                c_.u32(0);
                break;
            }
            case 9:  // a fault now and then
                if (chance(15)) {
                    switch (pick(0, 3)) {
                        case 0:
                            c_.var(1).var(30).op(kAssign).op(kEnd);  // unknown variable
                            break;
                        case 1:
                            c_.byte(uint8_t(pick(0xE0, 0xFF)));  // no such opcode
                            break;
                        case 2:
                            c_.op(kShortReturn);  // a return without a call
                            break;
                        default:
                            c_.i(1).i(0).op(kMod).op(kEnd);
                            break;
                    }
                }
                break;
            case 10:  // a jump to the next instruction
                c_.label(c_.here() + 6).op(kShortGoto);
                break;
            case 11:  // lineno
                c_.i(pick(0, 50)).cmd(22);
                break;
            case 12:  // x = a op b over strings, or x a reference to y
                if (chance(85)) {
                    target();
                    text_operand();
                    text_operand();
                    string_operator();
                    c_.op(kAssign).op(kEnd);
                } else {
                    scalar_push();
                    scalar_push();
                    c_.cmd(30);  // argref
                }
                break;
            case 13:  // a branch on comparing strings
            {
                c_.label(0);
                const int32_t at = c_.here() - 4;
                text_operand();
                text_operand();
                string_operator();
                c_.op(kShortIfGoto);
                if (depth > 0) statement(depth - 1);
                c_.patch32(at, uint32_t(c_.here()));
                break;
            }
            case 14:  // x = a deeper expression
            case 15:
                chance(50) ? element_target() : scalar_push();
                expression(3);
                c_.op(kAssign).op(kEnd);
                break;
            case 16:  // a branch on a deeper expression
            {
                c_.label(0);
                const int32_t at = c_.here() - 4;
                expression(2);
                chance(50) ? c_.op(kShortIfGoto) : c_.cmd(chance(50) ? 2 : 3);
                if (depth > 0) statement(depth - 1);
                c_.patch32(at, uint32_t(c_.here()));
                break;
            }
            case 17:  // the row gets another length now and then
                if (chance(20)) c_.var(7).i(pick(1, 5)).cmd(33);
                break;
            default:  // a bare expression statement
                operand();
                operand();
                binary_operator();
                c_.op(kEnd);
                break;
        }
    }

    void subroutine(int args) {
        for (int k = args; k > 0; --k) c_.var(20 + k).cmd(25);  // argset
        c_.var(20).i(0).op(kAssign).op(kEnd);
        if (args > 0) c_.var(20).var(21).i(3).op(kMul).op(kAssign).op(kEnd);
        c_.var(9).var(9).var(20).op(kAdd).op(kAssign).op(kEnd);
        c_.op(kShortReturn);
    }

    std::mt19937 rng_;
    Code c_;
    std::vector<std::pair<int32_t, int>> subs_;
};

TEST(Translation, GeneratedProgramsRunAlikeOnBothForms) {
    int total_steps = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<uint8_t> image = ProgramMaker(seed).make();
        const int steps = run_both(image, 3000, seed % 4 == 0 ? 40 : 512);
        ASSERT_GE(steps, 0);
        total_steps += steps;
    }
    EXPECT_GT(total_steps, 4000);
}

TEST(Translation, RandomBytesRunAlikeOnBothForms) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> image(size_t(8 + rng() % 120));
        for (uint8_t& b : image) {
            // Mostly opcodes the machine knows, small operands.
            const uint32_t r = rng() % 10;
            b = r < 3   ? uint8_t(0x80 + rng() % 0x20)
                : r < 5 ? uint8_t(0xD0 + rng() % 5)
                : r < 7 ? uint8_t(rng() % 9 + (rng() % 3) * 0x10)
                : r < 8 ? uint8_t(0xC0 + rng() % 4)
                        : uint8_t(rng() % 8);
        }
        ASSERT_GE(run_both(image, 200), 0);
    }
}

}  // namespace
}  // namespace tarv::test
