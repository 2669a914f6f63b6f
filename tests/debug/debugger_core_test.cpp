// The debugger core on a machine with a fake host: conditions and hit
// counts decide which passes over a breakpoint stop, offset breakpoints stop
// every pass, and the protocol's reader survives split and bad input.
#include <gtest/gtest.h>

#include "debug/dap_framing.h"
#include "debug/debugger.h"
#include "debug/json.h"
#include "lang/compiler.h"
#include "vm/context.h"
#include "vm/fake_host.h"
#include "vm/loader.h"
#include "vm/scheduler.h"

namespace tarv {
namespace {

constexpr const char* kLoop =
    "var i = 10;\n"
    "var s = 11;\n"
    "s = 0;\n"
    "for (i = 0; i < 10; i++) {\n"
    "    s = s + i;\n"  // line 5
    "}\n"
    "\n"
    "end;\n";

struct Services final : DebugServices {
    test::FakeHost& host;
    explicit Services(test::FakeHost& h) : host(h) {}
    void idle() override {}
    void hold_clock(bool) override {}
    std::string read_game_file(const std::string& path) override {
        auto it = host.files.find(path);
        return it == host.files.end() ? std::string() : std::string(it->second.begin(), it->second.end());
    }
    std::string locate_source(const std::string& path) override { return path; }
    void end_game() override { host.quit = 1; }
};

// Records i at every stop and lets the game go on.
struct Recorder final : DebugFrontend {
    Debugger* debugger = nullptr;
    std::vector<std::string> seen;
    void stopped(const StopEvent& e) override {
        std::string error;
        seen.push_back(e.reason + " " + debugger->evaluate(0, "i", error).value_or(error));
    }
    size_t detach_after = 0;  // 0: never
    void poll(int) override {
        if (detach_after && seen.size() >= detach_after) {
            debugger->detach();
        } else {
            debugger->resume();
        }
    }
};

class DebuggerCore : public ::testing::Test {
  protected:
    void SetUp() override {
        const lang::CompileResult r = lang::compile_text(kLoop, "loop.tsc");
        ASSERT_TRUE(r.ok()) << lang::format_errors(r);
        lines = r.lines;
        fake.host.files["obj\\main.o"] = r.image;
        const std::string table = format_line_table(r.lines);
        fake.host.files["obj\\main.o.lines"] = std::vector<uint8_t>(table.begin(), table.end());
        ScriptContext* ctx = create_context(fake.vm, 0);
        ASSERT_TRUE(ctx && load_script(fake.vm, *ctx, "main"));
        recorder.debugger = &debugger;
        debugger.set_frontend(&recorder);
    }
    void run() {
        fake.host.clock = 1000;  // the script is due
        for (int k = 0; k < 100 && run_frame(fake.vm) && !fake.host.quit; ++k) {}
    }

    test::FakeVm fake;
    LineTable lines;
    Services services{fake.host};
    Debugger debugger{fake.vm, services};
    Recorder recorder;
};

TEST_F(DebuggerCore, ConditionsAndHitCountsChooseTheStops) {
    const auto states = debugger.set_line_breakpoints(
        "/src/LOOP.tsc", {{5, "i >= 4", "% 2"}, {7, "", "2"}});
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states[0].verified);
    EXPECT_EQ(states[1].line, 8);  // moved to the next line with code
    run();
    // i = 4..9 pass the condition; every second of those stops. Line 8 is
    // reached once, so its "2" never holds.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"breakpoint 5", "breakpoint 7",
                                                       "breakpoint 9"}));
    EXPECT_EQ(fake.vm.debug, &debugger);
}

TEST_F(DebuggerCore, OffsetBreakpointsStopEveryPassUntilDetached) {
    const LineTable::Row* row = nullptr;
    for (const LineTable::Row& r : lines.rows) {
        if (r.line == 5) row = &r;
    }
    ASSERT_TRUE(row);
    debugger.set_offset_breakpoints({{"main", int32_t(row->offset)}});
    recorder.detach_after = 3;
    run();
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"breakpoint 0", "breakpoint 1",
                                                       "breakpoint 2"}));
    EXPECT_EQ(fake.vm.debug, nullptr);
    EXPECT_EQ(fake.vm.context_table[0], nullptr);  // the game ran on to its end
}

TEST(DapReader, SplitBadAndGoodMessages) {
    DapFraming f;
    std::string body;
    const std::string good = frame_dap(R"({"a":[1,2.5,"\u00e9\n"],"b":{"c":null}})");
    f.feed("content-length: zz\r\n\r\n" + good.substr(0, 10));
    EXPECT_EQ(f.next(body), DapFraming::Result::error);
    EXPECT_EQ(f.next(body), DapFraming::Result::none);
    f.feed(good.substr(10));
    ASSERT_EQ(f.next(body), DapFraming::Result::message);
    const auto json = parse_json(body);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["a"].items()[2].str(), "\xc3\xa9\n");
    EXPECT_EQ(json->dump(), R"({"a":[1,2.5,"é\n"],"b":{"c":null}})");
    EXPECT_FALSE(parse_json("{\"a\":1} x"));
    EXPECT_FALSE(parse_json(std::string(100, '[') + std::string(100, ']')));
}

}  // namespace
}  // namespace tarv
