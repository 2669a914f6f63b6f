// The command line: the engine's splitter and options, and the runner's.
#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <utility>

namespace tarv {
namespace {

using Args = std::vector<std::string>;

// Spaces, tabs and newlines split arguments outside double quotes. Quotes only group and are then
// removed, so a"b c"d becomes the single argument ab cd.
TEST(CommandLine, SplitsOutsideQuotesAndDropsThem) {
    EXPECT_EQ(parse_command_line("  -w\t-v1000  \"C:\\My Games\\x\" a\"b c\"d "),
              (Args{"-w", "-v1000", "C:\\My Games\\x", "ab cd"}));
    // Here the byte \x01 separates arguments like whitespace, while the high bytes before it stay
    // together as one argument.
    EXPECT_EQ(parse_command_line("\x82\xA0\x01-cdPIC.AT2"), (Args{"\x82\xA0", "-cdPIC.AT2"}));
    // An empty quoted pair still yields one empty argument, whereas whitespace alone yields no
    // arguments at all.
    EXPECT_EQ(parse_command_line("\"\""), (Args{""}));
    EXPECT_TRUE(parse_command_line(" \n ").empty());
}

// Engine options use one dash with the value glued on. -v sets the pool size, -w turns
// single_instance off, and -cd and -path keep the rest of the argument as given. An unknown one
// such as -zzz is skipped.
TEST(CommandLine, EngineOptions) {
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse_arguments(
        {"-v1000", "-w", "-cdDISC.AT2", "-pathD:\\DATA\\", "-zzz", "first", "game"}, cl, error));
    EXPECT_EQ(cl.pool_capacity, 1000);
    EXPECT_FALSE(cl.single_instance);
    EXPECT_EQ(cl.cd_marker, "DISC.AT2");
    EXPECT_EQ(cl.data_path, "D:\\DATA\\");
    EXPECT_EQ(cl.game_dir, "game");  // the last folder argument wins

    CommandLine bad;
    // A non-numeric or zero pool size fails the whole parse.
    EXPECT_FALSE(parse_arguments({"-vlots"}, bad, error));
    EXPECT_FALSE(parse_arguments({"-v0"}, bad, error));
}

// Runner options take their value from the next argument or after "=". A lone "-" is kept as the
// trace path, not read as an option.
TEST(CommandLine, RunnerOptions) {
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(parse_arguments(
        {"--headless", "--trace",    "-",     "--frames=10",  "--until", "5000", "--answer",
         "no",         "--backend",  "gpu",   "--fullscreen", "--scale", "2",    "--shot-every",
         "60",         "--shot-dir", "shots", "--soundfont",  "gm.sf2",  "dir"},
        cl, error))
        << error;
    EXPECT_TRUE(cl.headless);
    EXPECT_EQ(cl.trace_path, "-");
    EXPECT_EQ(cl.frames, 10);
    EXPECT_EQ(cl.until_ms, 5000);
    EXPECT_EQ(cl.answer, "no");
    // The backend name gpu is stored as 1; software, in the next test, as 0.
    EXPECT_EQ(cl.backend, 1);
    EXPECT_EQ(cl.fullscreen, 1);
    EXPECT_EQ(cl.scale, 2);
    EXPECT_EQ(cl.shot_every, 60);
    EXPECT_EQ(cl.soundfont, "gm.sf2");
    EXPECT_EQ(cl.game_dir, "dir");

    // Each case must fail with a non-empty message: an unknown option, a missing or non-numeric
    // value, an answer other than those accepted, a backend name not accepted, a value on a flag,
    // a shot interval of 5, a scale of 0.
    for (const Args& bad :
         {Args{"--nope"}, Args{"--frames"}, Args{"--frames", "x"}, Args{"--answer", "maybe"},
          Args{"--backend", "vulkan"}, Args{"--headless=1"}, Args{"--shot-every", "5"},
          Args{"--scale", "0"}, Args{"--soundfont"}}) {
        CommandLine c;
        std::string e;
        EXPECT_FALSE(parse_arguments(bad, c, e)) << bad[0];
        EXPECT_FALSE(e.empty());
    }
}

TEST(CommandLine, ValuesOptionOrderAndMessages) {
    CommandLine cl;
    std::string error;
    // A value in the next argument is taken whatever it looks like, and a
    // later window option overrides an earlier one.
    ASSERT_TRUE(parse_arguments(
        {"--trace", "--frames", "--backend=software", "--fullscreen", "--window", "-x", "game"}, cl,
        error))
        << error;
    EXPECT_EQ(cl.trace_path, "--frames");
    // "--frames" was taken as the trace path, so frames keeps its default of -1.
    EXPECT_EQ(cl.frames, -1);
    EXPECT_EQ(cl.backend, 0);
    // --window comes after --fullscreen, so fullscreen ends as 0.
    EXPECT_EQ(cl.fullscreen, 0);
    EXPECT_EQ(cl.game_dir, "game");  // the unknown engine option is ignored

    // Messages are compared in full, so any change of wording in the parser must be made here too.
    // --shot-every and --shot-dir each need the other, and --input needs --headless.
    const std::pair<Args, const char*> cases[] = {
        {Args{"--until"}, "option --until needs a value"},
        {Args{"--until=-1"},
         "option --until: expected a whole number from 0 to 2147483647, got '-1'"},
        {Args{"--scale", "17"}, "option --scale: expected a whole number from 1 to 16, got '17'"},
        {Args{"--version=yes"}, "option --version takes no value"},
        {Args{"--colour=red"}, "unknown option --colour=red"},
        {Args{"-v0"}, "option -v: expected a pool size from 1 to 67108864"},
        {Args{"--shot-every=2"}, "option --shot-every needs --shot-dir"},
        {Args{"--shot-dir", "shots"}, "option --shot-dir needs --shot-every"},
        {Args{"--input", "keys.txt", "game"}, "option --input needs --headless"},
    };
    for (const auto& [args, message] : cases) {
        CommandLine c;
        std::string e;
        EXPECT_FALSE(parse_arguments(args, c, e)) << args[0];
        EXPECT_EQ(e, message);
    }
}

TEST(CommandLine, DisplayAndScalingOptions) {
    CommandLine cl;
    std::string error;
    EXPECT_FALSE(cl.exclusive_fullscreen);
    EXPECT_EQ(cl.filter, ScaleFilter::sharp);  // the default
    ASSERT_TRUE(parse_arguments({"--fullscreen-mode", "exclusive", "--filter=nearest",
                                 "--integer-scale", "--display-modes", "800x600,1024x768x16"},
                                cl, error))
        << error;
    EXPECT_TRUE(cl.exclusive_fullscreen);
    EXPECT_EQ(cl.filter, ScaleFilter::nearest);
    EXPECT_TRUE(cl.integer_scale);
    // "1024x768x16" is read as width, height and a bits value of 16.
    ASSERT_EQ(cl.display_modes.size(), 2u);
    EXPECT_EQ(cl.display_modes[1].bits, 16);

    const std::pair<Args, const char*> cases[] = {
        {Args{"--fullscreen-mode=window"},
         "option --fullscreen-mode: expected desktop or exclusive"},
        {Args{"--filter=smooth"}, "option --filter: expected nearest, linear or sharp"},
        {Args{"--integer-scale=2"}, "option --integer-scale takes no value"},
        {Args{"--display-modes=800*600"},
         "option --display-modes: expected WxH[,WxH...] (for example 800x600,1024x768)"},
    };
    for (const auto& [args, message] : cases) {
        CommandLine c;
        std::string e;
        EXPECT_FALSE(parse_arguments(args, c, e)) << args[0];
        EXPECT_EQ(e, message);
    }
}

// Help and version are detected before any option is checked, so invalid or incomplete options
// elsewhere do not stop them. version is cleared whenever help is asked for.
TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
    bool version = true;
    EXPECT_TRUE(asks_for_help({"--nope", "--frames", "x", "-h"}, version));
    EXPECT_FALSE(version);
    EXPECT_TRUE(asks_for_help({"--version", "--help"}, version));
    EXPECT_FALSE(version);  // help wins over the version
    EXPECT_TRUE(asks_for_help({"--bad=1", "--version"}, version));
    EXPECT_TRUE(version);
    // With neither flag present the function returns false.
    EXPECT_FALSE(asks_for_help({"--headless", "game"}, version));
}

}  // namespace
}  // namespace tarv
