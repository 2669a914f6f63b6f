// The script machine's step loop on two loops, each also run in Lua 5.4 in
// the same process: integer pushes, adds, compares and a conditional jump;
// and subroutine calls with two arguments. Our rate is script opcodes per
// second; Lua's is its virtual-machine instructions per second (counted
// exactly once with a count hook, then timed without it). Targets: at least
// 150 million opcodes per second and at least 40 % of Lua's rate.
#include <lua.hpp>
#include <string>

#include "bench_util.h"
#include "vm/assembler.h"
#include "vm/context.h"
#include "vm/interpreter.h"

namespace tarv::bench {
namespace {

// i = i + 1; s = s + i; loop while i < 10^9 (one step, 17 opcodes).
constexpr const char* kArithmetic = R"(
.equ I, 10
.equ S, 11
    pushv I
    pushi 0
    set
    eos
    pushv S
    pushi 0
    set
    eos
top:
    pushv I
    pushv I
    pushi 1
    add
    set
    eos
    pushv S
    pushv S
    pushv I
    add
    set
    eos
    pushl top
    pushv I
    pushi.32 1000000000
    ge
    sifgoto
    pushv I
    pushi 0
    set
    eos
    pushl top
    sgoto
)";
constexpr int kArithmeticSteps = 1, kArithmeticOps = 17;

// sub(i, 3) where sub sets c = a + b; then i = i + 1 (five steps, 22 opcodes).
constexpr const char* kCalls = R"(
.equ I, 10
.equ A, 20
.equ B, 21
.equ C, 22
    pushv I
    pushi 0
    set
    eos
top:
    pushv I
    pushi 3
    call sub
    pushv I
    pushv I
    pushi 1
    add
    set
    eos
    pushl top
    sgoto
sub:
    pushv B
    argset
    pushv A
    argset
    pushv C
    pushv A
    pushv B
    add
    set
    eos
    sreturn
)";
constexpr int kCallSteps = 5, kCallOps = 22;

constexpr const char* kLuaArithmetic = R"(
function run(n)
  local i, s = 0, 0
  while true do
    i = i + 1
    s = s + i
    if i >= n then break end
  end
  return s
end)";

constexpr const char* kLuaCalls = R"(
local function sub(a, b)
  local c = a + b
end
function run(n)
  local i = 0
  while true do
    sub(i, 3)
    i = i + 1
    if i >= n then break end
  end
end)";

struct Script {
    BenchEngine b;
    ScriptContext* ctx = nullptr;
    bool ok = false;
    explicit Script(const char* source) {
        AsmResult r = assemble(source);
        ctx = create_context(b.engine.vm, 0);
        if (!r.ok() || !ctx) return;
        ctx->code.owned = r.image;
        ctx->code.data = ctx->code.owned.data();
        ctx->code.size = int32_t(ctx->code.owned.size());
        ctx->code.pc = 0;
        ctx->code.cached = false;
        ctx->ended = false;
        ctx->name = "bench";
        ok = true;
    }
    bool run(int steps) {
        for (int k = 0; k < steps; ++k) run_step(b.engine.vm, *ctx);
        return !ctx->ended && !b.engine.shell.quit_flag && ctx->sp < 8;
    }
};

struct Lua {
    lua_State* L = luaL_newstate();
    explicit Lua(const char* source) {
        luaL_openlibs(L);
        luaL_dostring(L, source);
    }
    ~Lua() { lua_close(L); }
    Lua(const Lua&) = delete;
    Lua& operator=(const Lua&) = delete;
    void run(lua_Integer n) {
        lua_getglobal(L, "run");
        lua_pushinteger(L, n);
        lua_call(L, 1, 0);
    }
    // Instructions that run(n) executes, counted one by one.
    double instructions(lua_Integer n) {
        static thread_local double count;
        count = 0;
        lua_sethook(
            L, [](lua_State*, lua_Debug*) { count += 1; }, LUA_MASKCOUNT, 1);
        run(n);
        lua_sethook(L, nullptr, 0, 0);
        return count;
    }
};

void vm_against_lua(benchmark::State& state, const char* script, int steps_per_loop,
                    int ops_per_loop, const char* lua_source) {
    Script s(script);
    if (!s.ok) {
        state.SkipWithError("script did not assemble");
        return;
    }
    Lua lua(lua_source);
    constexpr int kLoops = 200000;
    const double lua_instructions = lua.instructions(kLoops);
    bool ok = true;
    double t_ours = 0, t_lua = 0;
    for (auto _ : state) {
        double t0 = cpu_seconds();
        ok = s.run(kLoops * steps_per_loop) && ok;
        double t1 = cpu_seconds();
        lua.run(kLoops);
        double t2 = cpu_seconds();
        t_ours += t1 - t0;
        t_lua += t2 - t1;
    }
    if (!ok) state.SkipWithError("the script stopped or its stack grew");
    const double n = double(state.iterations());
    const double ours = double(kLoops) * ops_per_loop * n / t_ours;
    const double theirs = lua_instructions * n / t_lua;
    state.counters["ours_Mop/s"] = ours / 1e6;
    state.counters["lua_Minstr/s"] = theirs / 1e6;
    state.counters["lua_instr/loop"] = lua_instructions / kLoops;
    state.counters["ratio"] = ours / theirs;
    state.counters["target_Mop/s"] = 150;
    state.counters["target_ratio"] = 0.4;
}

void BM_VmArithmeticLoopVsLua(benchmark::State& state) {
    vm_against_lua(state, kArithmetic, kArithmeticSteps, kArithmeticOps, kLuaArithmetic);
}
BENCHMARK(BM_VmArithmeticLoopVsLua)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_VmCallsVsLua(benchmark::State& state) {
    vm_against_lua(state, kCalls, kCallSteps, kCallOps, kLuaCalls);
}
BENCHMARK(BM_VmCallsVsLua)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
