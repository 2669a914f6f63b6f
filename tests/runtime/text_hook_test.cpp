// The text hook: a generated game drawing a line piece by piece and another
// whole, the merged lines in the hook file, the trace and the clipboard;
// the skip list and read-aloud through a fake speaker; a UTF-8 game's
// string commands; the engine's words in English, from --lang or the
// settings file.
#include <gtest/gtest.h>

#include "runtime/engine_words.h"
#include "runtime/headless_game.h"
#include "runtime/player_settings.h"
#include "runtime/text_hook.h"

namespace tarv {
namespace {

class TextHookGame : public HeadlessGame {};

// "Hel" then "lo" where "Hel" ended (3 x 16 / 2 = 24), then a whole line
// drawn twice.
constexpr const char* kTypewriter =
    "    pushv 1\n"
    "    frame 320, 64, 32, 0\n"
    "    set\n"
    "    print $1, 0, 0, 16, 16, 16777215, 16711680, \"Hel\"\n"
    "    wait 16\n"
    "    print $1, 24, 0, 16, 16, 16777215, 16711680, \"lo\"\n"
    "    wait 16\n"
    "    print $1, 0, 20, 16, 16, 16777215, 16711680, \"Whole line\"\n"
    "    wait 16\n"
    "    print $1, 0, 20, 16, 16, 16777215, 16711680, \"Whole line\"\n"
    "top:\n  wait 16\n  goto @top\n";

TEST_F(TextHookGame, MergesPiecesIntoLinesForFileTraceAndClipboard) {
    script("Lumora", kTypewriter);
    const fs::path hook = root / "hook.jsonl";
    ASSERT_EQ(run({"--until", "2000", "--text-hook", hook.string(), "--text-hook", "clipboard"}), 0);
    const std::string lines = read_all(hook);
    const size_t first = lines.find("{\"text\":\"Hello\",\"script\":\"Lumora\",\"offset\":");
    const size_t second = lines.find("{\"text\":\"Whole line\",\"script\":\"Lumora\",\"offset\":");
    ASSERT_NE(first, std::string::npos) << lines;
    ASSERT_NE(second, std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    EXPECT_NE(lines.find("\"frame\":0,\"x\":0,\"y\":20,"), std::string::npos) << lines;
    // Each line carries the offset of its first piece: the later line's is larger.
    const int off1 = std::stoi(lines.substr(lines.find("\"offset\":", first) + 9));
    const int off2 = std::stoi(lines.substr(lines.find("\"offset\":", second) + 9));
    EXPECT_GT(off1, 0);
    EXPECT_GT(off2, off1);
    EXPECT_TRUE(traced("{\"ev\":\"text\",\"text\":\"Hello\""));
    EXPECT_EQ(platform->clipboard_text(), "Whole line");

    // Skipped scripts give nothing; without a hook the trace has no text.
    ASSERT_EQ(run({"--until", "2000", "--text-hook", hook.string(), "--text-hook-skip", "lumora"}), 0);
    EXPECT_EQ(read_all(hook), "");
    ASSERT_EQ(run({"--until", "2000"}), 0);
    EXPECT_FALSE(traced("\"ev\":\"text\""));
}

class FakeSpeaker : public Speaker {
  public:
    explicit FakeSpeaker(std::vector<std::string>& said) : said_(said) {}
    void say(std::string_view utf8) override { said_.emplace_back(utf8); }

  private:
    std::vector<std::string>& said_;
};

HookedPiece piece(std::string text, std::string script, int x, int end_x, long long time) {
    HookedPiece p;
    p.line.text = std::move(text);
    p.line.script = std::move(script);
    p.line.x = x;
    p.line.time = time;
    p.end_x = end_x;
    return p;
}

TEST(TextHook, SpeaksWholeLinesAndLeavesSkippedScriptsOut) {
    std::vector<std::string> said;
    TextOutputs out;
    out.hook.set_skip_list("Menu.o,system");
    speak_hooked_text(out, std::make_unique<FakeSpeaker>(said));
    EXPECT_TRUE(out.hook.skips("menu"));
    EXPECT_FALSE(out.hook.skips("story"));
    out.hook.piece(piece("Good ", "story", 0, 40, 100));
    out.hook.piece(piece("night", "story", 40, 80, 150));
    EXPECT_TRUE(said.empty());  // the line may go on
    out.hook.tick(150 + TextHook::kJoinWindowMs);
    EXPECT_TRUE(said.empty());
    out.hook.tick(151 + TextHook::kJoinWindowMs);
    // A piece that starts elsewhere, or comes too late, is a line of its own.
    out.hook.piece(piece("A", "story", 0, 8, 2000));
    out.hook.piece(piece("B", "story", 8, 16, 2000 + TextHook::kJoinWindowMs + 1));
    out.hook.flush();
    EXPECT_EQ(said, (std::vector<std::string>{"Good night", "A", "B"}));
}

constexpr const char* kUtf8Strings =
    "    push \"\\xC3\\xA9\\xC5\\x91\\xD0\\x96\\xE4\\xB8\\xAD\"\n"
    "    strlen\n"
    "    title \"len={pop}\"\n"
    "    push 1046\n"
    "    chr\n"
    "    title \"chr={pop}\"\n"
    "    push \"\\xC3\\xA9\\xC5\\x91\", 2\n"
    "    lefts\n"
    "    title \"lefts={pop}\"\n"
    "top:\n  wait 16\n  goto @top\n";

TEST_F(TextHookGame, Utf8GameStringCommandsCountBytes) {
    std::ofstream(root / "game" / "gamestr.txt") << "Tarv\nLumora\nTARV\nTARV\nencoding=utf-8\n";
    script("Lumora", kUtf8Strings);
    ASSERT_EQ(run({"--until", "100"}), 0);
    EXPECT_TRUE(traced("{\"ev\":\"title\",\"text\":\"len=9\"}")) << trace;
    EXPECT_TRUE(traced("{\"ev\":\"title\",\"text\":\"chr=\xD0\x96\"}")) << trace;
    EXPECT_TRUE(traced("{\"ev\":\"title\",\"text\":\"lefts=\xC3\xA9\"}")) << trace;
}

TEST_F(TextHookGame, EnglishBoxesKeepTheOriginalTextInTheTrace) {
    EXPECT_EQ(run({"--lang", "en"}), 1);  // no main script: the start-up error box
    ASSERT_FALSE(platform->shown_boxes().empty());
    EXPECT_EQ(platform->shown_boxes().back().title_utf8, "Start-up error");
    EXPECT_EQ(platform->shown_boxes().back().text_utf8.rfind("A file needed at start-up", 0), 0u);
    EXPECT_TRUE(traced("\"title\":\"起動時のエラー\""));
    // Short words are replaced only as a whole text: the game's own stay.
    EXPECT_EQ(english_words("情報"), "Information");
    EXPECT_EQ(english_words("情報屋"), "情報屋");
    // A dialog's label is replaced only as a whole text.
    EXPECT_EQ(english_words("ゲーム開始"), "Start game");
    EXPECT_EQ(english_words("ゲーム開始の前に"), "ゲーム開始の前に");
}

// The settings file's [player] lang is the default for --lang, which wins;
// a value it cannot read is named and left out.
TEST_F(TextHookGame, SettingsFileChoosesTheWordsUnlessTheCommandLineDoes) {
    fs::create_directories(root / "config" / "Orvik");
    std::ofstream(root / "config" / "Orvik" / "settings.ini")
        << "[gamepad]\nlang = ja\n[player]\nlang = en\n";
    EXPECT_EQ(run({}), 1);
    ASSERT_FALSE(platform->shown_boxes().empty());
    EXPECT_EQ(platform->shown_boxes().back().title_utf8, "Start-up error");
    EXPECT_EQ(run({"--lang", "ja"}), 1);
    EXPECT_EQ(platform->shown_boxes().back().title_utf8, "起動時のエラー");

    PlayerSettings settings;
    std::string warnings;
    read_player_section("[player]\nlang = en  # English\nlang = fr\nspeed = 2\n", settings,
                        warnings);
    EXPECT_EQ(settings.lang, "en");  // a comment after a blank is not part of the value
    EXPECT_EQ(warnings,
              "line 3: lang is ja, en or system, not \"fr\"; left out\n"
              "line 4: cannot read \"speed = 2\"\n");
}

}  // namespace
}  // namespace tarv
