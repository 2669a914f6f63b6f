// The script machine against Lua 5.4 in the same process, on four loops
// that do the same work in both: an arithmetic loop, a call loop, a loop
// that reads, changes and writes elements of a 2-D array, and a string loop
// (concatenate and compare). Each reports iter_ratio, our loop iterations
// per second over Lua's (targets: 0.5 on the arithmetic loop, 0.3 on the
// others), beside our opcodes per second and Lua's instructions per second
// (Lua's counted exactly once with a count hook, then timed without it).
// The arithmetic loop also runs on the reference interpreter, and the
// translation of a 1 MB object is timed (target: under 20 ms). A fifth loop
// calls two commands, one the machine runs itself and one the host runs,
// to time command dispatch (no target).
#include <lua.hpp>
#include <string>

#include "asm/assembler.h"
#include "bench_util.h"
#include "commands/command_table.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/translation.h"
#include "vm/vm_state.h"

namespace tarv::bench {
namespace {

// kArithmetic (workloads.h): i = i + 1; s = s + i; loop while i < 10^9.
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

// A 16 x 16 grid: x = i & 15; y = (i >> 4) & 15; a[x, y] = a[x, y] + i;
// i = i + 1 (one step; the first step dimensions the grid).
constexpr const char* kArray = R"(
.equ I, 10
.equ X, 11
.equ Y, 12
.equ A, 13
.equ J, 14
    pushv A
    pushi 16
    pushi -16
    cmd dim
    pushv I
    pushi 0
    set
    eos
    pushv J
    pushi 0
    set
    eos
fill:
    pushv J
    pushi 4
    shr
    pushi 15
    and
    pushv J
    pushi 15
    and
    pushv A
    pushi 0
    set
    eos
    pushv J
    pushv J
    pushi 1
    add
    set
    eos
    pushl fill
    pushv J
    pushi.16 256
    ge
    sifgoto
top:
    pushv X
    pushv I
    pushi 15
    and
    set
    eos
    pushv Y
    pushv I
    pushi 4
    shr
    pushi 15
    and
    set
    eos
    pushv Y
    pushv X
    pushv A
    pushv Y
    pushv X
    pushv A
    pushv I
    add
    set
    eos
    pushv I
    pushv I
    pushi 1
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
constexpr const char* kLuaArray = R"(
local a = {}
for y = 0, 15 do
  local row = {}
  for x = 0, 15 do row[x] = 0 end
  a[y] = row
end
function run(n)
  local i = 0
  while true do
    local x = i & 15
    local y = (i >> 4) & 15
    a[y][x] = a[y][x] + i
    i = i + 1
    if i >= n then break end
  end
end)";

// s = "ab" + t; if s == "abcd" then c = c + 1; i = i + 1 (two steps).
constexpr const char* kString = R"(
.equ I, 10
.equ S, 11
.equ T, 12
.equ C, 13
    pushv I
    pushi 0
    set
    eos
    pushv C
    pushi 0
    set
    eos
    pushv T
    pushs "cd"
    set
    eos
top:
    pushv S
    pushs "ab"
    pushv T
    add
    set
    eos
    pushl skip
    pushv S
    pushs "abcd"
    eq
    sifgoto
    pushv C
    pushv C
    pushi 1
    add
    set
    eos
skip:
    pushv I
    pushv I
    pushi 1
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
constexpr const char* kLuaString = R"(
local t = "cd"
function run(n)
  local i, c = 0, 0
  while true do
    local s = "ab" .. t
    if s == "abcd" then c = c + 1 end
    i = i + 1
    if i >= n then break end
  end
  return c
end)";

// x = abs(i) (a command of the host's); y = int(i) (the machine's own);
// i = i + 1 (three steps: a command ends one).
constexpr const char* kCommands = R"(
.equ I, 10
.equ X, 11
.equ Y, 12
    pushv I
    pushi 0
    set
    eos
top:
    pushv X
    pushv I
    cmd abs
    set
    eos
    pushv Y
    pushv I
    cmd int
    set
    eos
    pushv I
    pushv I
    pushi 1
    add
    set
    eos
    pushl top
    sgoto
)";
constexpr const char* kLuaCommands = R"(
local abs, floor = math.abs, math.floor
function run(n)
  local i, x, y = 0, 0, 0
  while true do
    x = abs(i)
    y = floor(i)
    i = i + 1
    if i >= n then break end
  end
  return x + y
end)";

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

struct LoopCase {
    const char* script;
    int steps_per_loop;  // run_step calls per loop iteration
    int ops_per_loop;    // script opcodes per loop iteration
    const char* lua_source;
    double target;  // iter_ratio to reach
};

const LoopCase kArithmeticLoop{kArithmetic, 1, 17, kLuaArithmetic, 0.5};
constexpr LoopCase kCallLoop{kCalls, 5, 22, kLuaCalls, 0.3};
constexpr LoopCase kArrayLoop{kArray, 1, 38, kLuaArray, 0.3};
constexpr LoopCase kStringLoop{kString, 2, 27, kLuaString, 0.3};
constexpr LoopCase kCommandLoop{kCommands, 3, 18, kLuaCommands, 0};

// Times the script and Lua alternately on the same number of loop
// iterations. iter_ratio is our iterations per second over Lua's.
void vm_against_lua(benchmark::State& state, const LoopCase& c, bool translated = true) {
    Script s(c.script, translated);
    if (!s.ok) {
        state.SkipWithError("script did not assemble");
        return;
    }
    Lua lua(c.lua_source);
    constexpr int kLoops = 200000;
    const double lua_instructions = lua.instructions(kLoops);
    bool ok = s.run(300);  // set-up steps (the array loop fills its grid)
    double t_ours = 0, t_lua = 0;
    for (auto _ : state) {
        double t0 = cpu_seconds();
        ok = s.run(kLoops * c.steps_per_loop) && ok;
        double t1 = cpu_seconds();
        lua.run(kLoops);
        double t2 = cpu_seconds();
        t_ours += t1 - t0;
        t_lua += t2 - t1;
    }
    if (!ok) state.SkipWithError("the script stopped or its stack grew");
    const double n = double(state.iterations());
    const double ours = double(kLoops) * n / t_ours;
    const double theirs = double(kLoops) * n / t_lua;
    state.counters["ours_Mop/s"] = ours * c.ops_per_loop / 1e6;
    state.counters["lua_Minstr/s"] = theirs * (lua_instructions / kLoops) / 1e6;
    state.counters["ours_Miter/s"] = ours / 1e6;
    state.counters["lua_Miter/s"] = theirs / 1e6;
    state.counters["iter_ratio"] = ours / theirs;
    if (c.target > 0) state.counters["target_iter_ratio"] = c.target;
}

void BM_VmArithmeticLoopVsLua(benchmark::State& state) {
    vm_against_lua(state, kArithmeticLoop);
}
BENCHMARK(BM_VmArithmeticLoopVsLua)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same loop on the reference interpreter, for comparison.
void BM_VmArithmeticLoopDirectVsLua(benchmark::State& state) {
    vm_against_lua(state, kArithmeticLoop, false);
}
BENCHMARK(BM_VmArithmeticLoopDirectVsLua)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_VmCallLoopVsLua(benchmark::State& state) {
    vm_against_lua(state, kCallLoop);
}
BENCHMARK(BM_VmCallLoopVsLua)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_VmArrayLoopVsLua(benchmark::State& state) {
    vm_against_lua(state, kArrayLoop);
}
BENCHMARK(BM_VmArrayLoopVsLua)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_VmStringLoopVsLua(benchmark::State& state) {
    vm_against_lua(state, kStringLoop);
}
BENCHMARK(BM_VmStringLoopVsLua)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_VmCommandLoopVsLua(benchmark::State& state) {
    vm_against_lua(state, kCommandLoop);
}
BENCHMARK(BM_VmCommandLoopVsLua)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Translating a 1 MB object: the arithmetic loop's code repeated, with
// string records between the copies. Target: under 20 ms.
void BM_VmTranslateOneMegabyte(benchmark::State& state) {
    AsmResult r = assemble(kArithmetic);
    if (!r.ok()) {
        state.SkipWithError("script did not assemble");
        return;
    }
    std::vector<uint8_t> image;
    while (image.size() < (1u << 20)) {
        image.insert(image.end(), r.image.begin(), r.image.end());
        const uint8_t record[] = {5, 0, 'h', 'e', 'l', 'l', 'o'};
        image.insert(image.end(), std::begin(record), std::end(record));
    }
    size_t count = 0;
    for (auto _ : state) {
        auto t = translate_image(image.data(), int32_t(image.size()));
        count = t->code.size();
        benchmark::DoNotOptimize(t);
    }
    state.counters["instructions"] = double(count);
    state.counters["MB"] = double(image.size()) / (1 << 20);
    state.counters["target_ms"] = 20;
}
BENCHMARK(BM_VmTranslateOneMegabyte)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
}  // namespace tarv::bench
