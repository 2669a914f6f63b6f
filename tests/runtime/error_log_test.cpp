// The error log and the message boxes, run on the headless platform.
#include "runtime/error_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "common/sjis.h"
#include "runtime/engine.h"
#include "platforms/headless/headless_platform.h"

namespace fs = std::filesystem;

namespace tarv {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, which
// the tests below treat as a missing log.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Remembers whether the back-end would have seen a box open.
class WatchingPlatform : public HeadlessPlatform {
  public:
    using HeadlessPlatform::HeadlessPlatform;
    // Records the error log's modal flag and the cursor's visibility at the moment a box opens,
    // then passes the call on so shown_boxes() and the preset answer still work.
    BoxAnswer message_box(BoxIcon icon, BoxButtons buttons, std::string_view title,
                          std::string_view text) override {
        // -1 means no engine is attached, which keeps it apart from the flag's own values 0 and 1.
        flag_during_box = engine ? engine->error_log.modal_box_open : -1;
        cursor_during_box = cursor_visible();
        return HeadlessPlatform::message_box(icon, buttons, title, text);
    }
    Engine* engine = nullptr;
    int flag_during_box = -1;
    bool cursor_during_box = false;
};

// Each test gets its own temporary install folder with a save subfolder, and the engine's error
// log writes to save/tarv_error.log under it.
class ErrorLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random suffix keeps repeated or parallel runs from sharing a folder.
        folder_ =
            fs::temp_directory_path() / ("tarv-log-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_ / "save");
        engine_.error_log.install_folder = folder_;
        // Gives the watching platform the back-pointer it needs to read the log's modal flag while
        // a box is open.
        platform_.engine = &engine_;
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string log() { return read_file(folder_ / "save" / "tarv_error.log"); }

    fs::path folder_;
    // Declared before engine_ so that it is already constructed when engine_ is built with a
    // reference to it; swapping the two would hand Engine an unbuilt platform.
    WatchingPlatform platform_;
    Engine engine_{platform_};
};

// "YYYY/MM/DD hh:mm:ss"
bool is_stamp(const std::string& line) {
    // 'd' stands for any digit and every other character must match exactly, so a stamp is 19
    // characters long.
    const char* shape = "dddd/dd/dd dd:dd:dd";
    if (line.size() != std::strlen(shape)) return false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                            : line[i] != shape[i])
            return false;
    }
    return true;
}

struct Entry {
    std::string category, text;
};

// Splits a log into its entries: time stamp, category, text, empty line.
// False when any part is out of shape.
bool split_entries(const std::string& all, std::vector<Entry>& out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < all.size()) {
        const size_t nl = all.find('\n', at);
        // A final line without its newline makes the whole log out of shape.
        if (nl == std::string::npos) return false;  // every line ends in '\n'
        lines.push_back(all.substr(at, nl - at));
        at = nl + 1;
    }
    // Every entry is exactly four lines, so any other count means a torn or extra line.
    if (lines.size() % 4 != 0) return false;
    for (size_t i = 0; i < lines.size(); i += 4) {
        // The fourth line of each entry must be the empty separator.
        if (!is_stamp(lines[i]) || !lines[i + 3].empty()) return false;
        out.push_back(Entry{lines[i + 1], lines[i + 2]});
    }
    return true;
}

TEST_F(ErrorLogTest, EntriesHaveTheExactFormatAndAppend) {
    const std::string title = sjis("初期化中の警告(1)");
    write_error_log(engine_.error_log, title, "text one");
    write_error_log(engine_.error_log, "Sndskip", "error1");
    const std::string all = log();
    std::vector<Entry> entries;
    ASSERT_TRUE(split_entries(all, entries)) << all;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, title);  // Shift_JIS bytes as they are
    EXPECT_EQ(entries[0].text, "text one");
    EXPECT_EQ(entries[1].category, "Sndskip");
    EXPECT_EQ(entries[1].text, "error1");
    // Each stamp line is 19 + 1 = 20 bytes, 40 for the two entries; the first entry adds title + 1
    // and "text one" (8) + 2 for its newline and the blank line; the second adds "Sndskip" (7) + 1
    // and "error1" (6) + 2.
    EXPECT_EQ(all.size(), 2 * 20 + title.size() + 1 + 8 + 2 + 7 + 1 + 6 + 2);
}

TEST_F(ErrorLogTest, MissingSaveFolderIsSkippedAndNotCreated) {
    // With no save folder the write must be skipped rather than create the folder.
    fs::remove_all(folder_ / "save");
    write_error_log(engine_.error_log, "a", "b");
    EXPECT_FALSE(fs::exists(folder_ / "save"));
    // A save folder spelt in another letter case is the same folder.
    fs::create_directories(folder_ / "SAVE");
    write_error_log(engine_.error_log, "a", "b");
    EXPECT_FALSE(read_file(folder_ / "SAVE" / "tarv_error.log").empty());
}

TEST_F(ErrorLogTest, EntriesFromSeveralThreadsStayWhole) {
    std::vector<std::thread> threads;
    // 4 threads × 50 writes gives the 200 entries checked below; interleaved writes would break
    // split_entries.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i)
                write_error_log(engine_.error_log, "sndtop", "error" + std::to_string(t));
        });
    }
    for (auto& th : threads) th.join();
    std::vector<Entry> entries;
    ASSERT_TRUE(split_entries(log(), entries));
    ASSERT_EQ(entries.size(), 200u);
    for (const Entry& e : entries) {
        EXPECT_EQ(e.category, "sndtop");
        // Each text is "error" and one thread digit from 0 to 3, so six bytes long.
        EXPECT_TRUE(e.text.size() == 6 && e.text.rfind("error", 0) == 0) << e.text;
    }
}

TEST_F(ErrorLogTest, WarningBoxShowsTheCursorLogsAndTraces) {
    const fs::path trace_file = folder_ / "trace.jsonl";
    // The trace must be open before the boxes so their warn, box and log events are recorded.
    ASSERT_TRUE(engine_.trace.open(trace_file.string()));
    // The cursor starts hidden, so seeing it visible during and after the box shows that showing
    // the message turned it on.
    platform_.show_cursor(false);
    show_message(engine_, sjis("ファイルがありません"), sjis("警告(2)"));
    EXPECT_TRUE(platform_.cursor_during_box);
    EXPECT_TRUE(platform_.cursor_visible());  // and it stays visible
    ASSERT_EQ(platform_.shown_boxes().size(), 1u);
    EXPECT_EQ(platform_.shown_boxes()[0].icon, BoxIcon::warning);
    EXPECT_EQ(platform_.shown_boxes()[0].title_utf8, "警告(2)");
    EXPECT_EQ(platform_.shown_boxes()[0].text_utf8, "ファイルがありません");
    show_message_info(engine_, "info text", "info title");
    EXPECT_EQ(platform_.shown_boxes()[1].icon, BoxIcon::info);
    // Shift_JIS bytes in the log, UTF-8 in the box: the same message in two encodings.
    EXPECT_NE(log().find(sjis("警告(2)") + "\n" + sjis("ファイルがありません") + "\n\n"),
              std::string::npos);
    EXPECT_NE(log().find("info title\ninfo text\n\n"), std::string::npos);
    engine_.trace.open("/dev/null");  // flush and close the file
    // Each box is also told on standard error, as a warn event, before it shows.
    EXPECT_EQ(read_file(trace_file),
              "{\"ev\":\"warn\",\"text\":\"box \\\"警告(2)\\\" (a warning): "
              "\\\"ファイルがありません\\\"\",\"kind\":\"warning\",\"title\":\"警告(2)\","
              "\"box\":\"ファイルがありません\"}\n"
              "{\"ev\":\"box\",\"kind\":\"warning\",\"title\":\"警告(2)\","
              "\"text\":\"ファイルがありません\",\"answer\":\"ok\"}\n"
              "{\"ev\":\"log\",\"category\":\"警告(2)\",\"text\":\"ファイルがありません\"}\n"
              "{\"ev\":\"warn\",\"text\":\"box \\\"info title\\\" (a notice): "
              "\\\"info text\\\"\",\"kind\":\"info\",\"title\":\"info title\","
              "\"box\":\"info text\"}\n"
              "{\"ev\":\"box\",\"kind\":\"info\",\"title\":\"info title\","
              "\"text\":\"info text\",\"answer\":\"ok\"}\n"
              "{\"ev\":\"log\",\"category\":\"info title\",\"text\":\"info text\"}\n");
}

// The flag reads 1 during the box only when window_mode and d3d_flag are both 1; either one at 0
// leaves it at 0.
TEST_F(ErrorLogTest, ModalFlagOnlyInFullScreenDirect3D) {
    engine_.shell.settings.window_mode = 0;
    engine_.shell.settings.d3d_flag = 1;
    show_message(engine_, "a", "b");
    EXPECT_EQ(platform_.flag_during_box, 0);
    engine_.shell.settings.window_mode = 1;
    engine_.shell.settings.d3d_flag = 0;
    show_message(engine_, "a", "b");
    EXPECT_EQ(platform_.flag_during_box, 0);
    engine_.shell.settings.d3d_flag = 1;
    show_message(engine_, "a", "b");
    EXPECT_EQ(platform_.flag_during_box, 1);
    EXPECT_FALSE(modal_box_open(engine_.error_log));  // cleared when the box closed
}

TEST(ConfirmExit, AsksWithTheGameTitleAndLogsNothing) {
    const fs::path folder =
        fs::temp_directory_path() / ("tarv-exit-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder / "save");
    // Each answer gets a fresh platform and engine, so exactly one box is recorded per pass and
    // confirm_exit is true only for OK.
    for (BoxAnswer answer : {BoxAnswer::cancel, BoxAnswer::ok}) {
        PlatformOptions o;
        o.answer = answer;
        HeadlessPlatform platform(o);
        Engine engine(platform);
        engine.error_log.install_folder = folder;
        EXPECT_EQ(confirm_exit(engine), answer == BoxAnswer::ok);
        ASSERT_EQ(platform.shown_boxes().size(), 1u);
        const auto& box = platform.shown_boxes()[0];
        EXPECT_EQ(box.title_utf8, "Lumora");
        EXPECT_EQ(box.text_utf8, "Lumoraを終了します");
        EXPECT_EQ(box.icon, BoxIcon::question);
        EXPECT_EQ(box.buttons, BoxButtons::ok_cancel);
    }
    // Neither answer writes an entry to the error log.
    EXPECT_FALSE(fs::exists(folder / "save" / "tarv_error.log"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tarv
