// Identity strings, the settings file (exact bytes, reading quirks, run
// marker) and the registry replacement file.
#include "runtime/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/sjis.h"
#include "runtime/engine.h"
#include "platforms/headless/headless_platform.h"

namespace fs = std::filesystem;

namespace tarv {
namespace {

fs::path temp_folder(const char* name) {
    // The folder is named by process id so that concurrent test runs do not share files. It is
    // emptied first so leftovers from an earlier run with the same id cannot affect the checks.
    fs::path p = fs::temp_directory_path() / ("tarv_shell_" + std::to_string(::getpid())) / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::string read_all(const fs::path& file) {
    // Binary mode keeps line ends as written, so exact byte comparisons hold.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(IdentityStrings, LinesAreCutAtControlBytesAndSpaces) {
    IdentityStrings ids;
    const std::string title = sjis("夢の 続き");
    // Each line is cut at its first control byte or space: "MyReg\r" at the CR, the title at its
    // space, and "Save\tx" at the tab.
    parse_identity_strings("MyReg\r\n" + title + "\nSave\tx\nCdDir", ids);
    EXPECT_EQ(ids.registry_name, "MyReg");
    EXPECT_EQ(ids.game_title, sjis("夢の"));  // Shift_JIS bytes >= 0x80 survive
    EXPECT_EQ(ids.save_folder_name, "Save");
    EXPECT_EQ(ids.cd_folder_name, "CdDir");
}

// Lines missing at the end keep their defaults. An empty input keeps all of them.
TEST(IdentityStrings, ShortFileKeepsDefaultsForMissingLines) {
    IdentityStrings ids;
    parse_identity_strings("OnlyReg\nOnlyTitle\n", ids);
    EXPECT_EQ(ids.registry_name, "OnlyReg");
    EXPECT_EQ(ids.game_title, "OnlyTitle");
    EXPECT_EQ(ids.save_folder_name, "TARV");
    EXPECT_EQ(ids.cd_folder_name, "TARV");

    IdentityStrings empty;
    parse_identity_strings("", empty);
    EXPECT_EQ(empty.registry_name, "Tarv");
    EXPECT_EQ(empty.game_title, "Lumora");

    IdentityStrings long_line;
    // The 300-byte line keeps 255 bytes, and its rest is dropped rather than read as the title,
    // which is still "T".
    parse_identity_strings(std::string(300, 'A') + "\nT\n", long_line);
    EXPECT_EQ(long_line.registry_name, std::string(255, 'A'));
    EXPECT_EQ(long_line.game_title, "T");
}

TEST(IdentityStrings, FileInUtf8WithOrWithoutAByteOrderMark) {
    const std::string utf8 = "Reg\n夢の続き\nセーブ\n";
    for (const std::string& file : {utf8, "\xEF\xBB\xBF" + utf8}) {
        IdentityStrings ids;
        // identity_file_text turns valid UTF-8 into Shift_JIS and drops a leading byte order mark
        // before parsing.
        parse_identity_strings(identity_file_text(file), ids);
        EXPECT_EQ(ids.registry_name, "Reg");  // the mark is not part of the first line
        EXPECT_EQ(ids.game_title, sjis("夢の続き"));
        EXPECT_EQ(ids.save_folder_name, sjis("セーブ"));
    }
    // Shift_JIS text stays as it is, and so does ASCII.
    const std::string sjis_file = "Reg\n" + sjis("夢の続き") + "\n" + sjis("ソフト表") + "\n";
    EXPECT_EQ(identity_file_text(sjis_file), sjis_file);
    EXPECT_EQ(identity_file_text("Plain\nTitle\n"), "Plain\nTitle\n");
    // Broken UTF-8 (a sequence cut short at the end, an over-long form) is
    // not taken for UTF-8.
    EXPECT_EQ(identity_file_text("A\xE3\x81"), "A\xE3\x81");
    // C0 AF is an over-long encoding and is refused in the same way.
    EXPECT_EQ(identity_file_text("\xC0\xAF"), "\xC0\xAF");
}

TEST(SettingsFile, ExactBytes) {
    Settings s;
    s.dx_mode = 1;
    s.d3d_flag = 1;
    s.joystick_mode = 1;
    s.midi_enable = 1;
    s.sound_state = 1;
    s.window_mode = 1;
    s.default_font = sjis("ＭＳ ゴシック");
    // The DirectX digit combines dx_mode and d3d_flag: 1 and 1 give 2 here. The joystick mode 1 is
    // written as 2. The font ends the file with no newline after it.
    const std::string expected = sjis(
        "# 残念ですが、正常終了しました\n"
        "004...環境ファイルバージョン\n"
        "2...DirectX 使用フラグ\n"
        "2...ジョイスティック\n"
        "1...MIDIスイッチ\n"
        "0...PCM音源スイッチ\n"
        "2...DirectSoundスイッチ\n"
        "1...ウィンドウモード\n"
        "0...ＶＳＹＮＣに同期\n"
        "ＭＳ ゴシック");
    EXPECT_EQ(settings_file_bytes(s), expected);
    // The run marker is a single '!' line, unlike the '#' header of a complete file.
    EXPECT_EQ(run_marker_bytes(), sjis("! 実行中です（実行中で無いなら、異常終了です）\n"));

    s.dx_mode = 0;  // no DirectX: the Direct3D flag adds nothing
    EXPECT_NE(settings_file_bytes(s).find(sjis("0...DirectX 使用フラグ")), std::string::npos);
}

TEST(SettingsFile, RoundTripAndReadingQuirks) {
    Settings written;
    written.dx_mode = 1;
    written.d3d_flag = 0;
    // The DirectX line round-trips: dx_mode 1 with d3d_flag 0 reads back as the same pair.
    written.joystick_mode = 1;  // written as 2, read back as -1 (detect)
    written.midi_enable = 0;
    written.window_mode = 1;
    written.default_font = "Font";
    Settings read;
    parse_settings(settings_file_bytes(written), read);
    // cfg_state 1 means a complete file of the current version was read. The window mode lands in
    // window_mode_cfg.
    EXPECT_EQ(read.cfg_state, 1);
    EXPECT_EQ(read.dx_mode, 1);
    EXPECT_EQ(read.d3d_flag, 0);
    EXPECT_EQ(read.joystick_mode, -1);
    EXPECT_EQ(read.midi_enable, 0);
    EXPECT_EQ(read.window_mode_cfg, 1);
    EXPECT_EQ(read.default_font, "Font");

    written.joystick_mode = 0;  // digit 1 -> 0
    Settings off;
    parse_settings(settings_file_bytes(written), off);
    EXPECT_EQ(off.joystick_mode, 0);

    // With the install mode from the registry, line 3 leaves DirectX alone.
    Settings installed;
    // An install mode set before parsing makes the DirectX line ignored. dx_mode 0 was written,
    // yet 1 with d3d_flag 1 is read, and the file still counts as valid.
    installed.inst_mode = 2;
    written.dx_mode = 0;
    parse_settings(settings_file_bytes(written), installed);
    EXPECT_EQ(installed.dx_mode, 1);
    EXPECT_EQ(installed.d3d_flag, 1);
    EXPECT_EQ(installed.cfg_state, 1);

    // Another version is ignored entirely.
    std::string old = settings_file_bytes(written);
    // A version other than 004 leaves cfg_state 0 and applies no line, so midi_enable keeps its
    // default of 1.
    old.replace(old.find("004"), 3, "003");
    Settings ignored;
    parse_settings(old, ignored);
    EXPECT_EQ(ignored.cfg_state, 0);
    EXPECT_EQ(ignored.midi_enable, 1);

    // The run marker: the last run did not end.
    Settings crashed;
    parse_settings(run_marker_bytes(), crashed);
    EXPECT_EQ(crashed.cfg_state, 2);

    // Cut short or garbled: not a valid settings file.
    Settings cut;
    const std::string full = settings_file_bytes(written);
    // The file is cut before the MIDI line, so even its valid earlier lines do not make it count.
    parse_settings(full.substr(0, full.find(sjis("...MIDI"))), cut);
    EXPECT_EQ(cut.cfg_state, 0);

    // Other DirectX digits are kept as they are.
    std::string odd = full;
    // The byte before "...DirectX" is that line's digit.
    odd[odd.find(sjis("...DirectX")) - 1] = '7';
    Settings seven;
    parse_settings(odd, seven);
    EXPECT_EQ(seven.dx_mode, 7);
}

TEST(SettingsFile, MarkerAndSettingsReplaceEachOtherOnDisk) {
    ShellState shell;
    shell.identity.game_title = "Game";
    shell.user_folder = temp_folder("user") / "missing";
    // The run marker is only written into a folder that already exists.
    EXPECT_FALSE(write_run_marker(shell));  // the user folder is never created here
    EXPECT_FALSE(fs::exists(shell.user_folder));

    shell.user_folder = temp_folder("user");
    ASSERT_TRUE(write_run_marker(shell));
    // The file name is the game title plus ".cfg".
    EXPECT_EQ(read_all(shell.user_folder / "Game.cfg"), run_marker_bytes());
    ShellState next;
    next.identity = shell.identity;
    next.user_folder = shell.user_folder;
    read_settings_file(next);
    EXPECT_EQ(next.settings.cfg_state, 2);

    // The settings file overwrites the marker in the same file, so the next read sees state 1
    // instead of 2.
    ASSERT_TRUE(write_settings_file(shell));
    EXPECT_EQ(read_all(shell.user_folder / "Game.cfg"), settings_file_bytes(shell.settings));
    ShellState after;
    after.identity = shell.identity;
    after.user_folder = shell.user_folder;
    read_settings_file(after);
    EXPECT_EQ(after.settings.cfg_state, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(shell.user_folder), fs::directory_iterator()),
              1);  // no temporary file left behind
}

TEST(SettingsFile, TheNormalEndMakesTheUserFolder) {
    ShellState shell;
    shell.identity.game_title = "Game";
    shell.user_folder = temp_folder("user") / "made" / "TARV";
    // Writing fails while the nested folder is missing. keep_settings_at_end creates it first.
    EXPECT_FALSE(write_settings_file(shell));
    ASSERT_TRUE(keep_settings_at_end(shell));
    EXPECT_EQ(read_all(shell.user_folder / "Game.cfg"), settings_file_bytes(shell.settings));
    shell.settings.window_mode = 1;            // read back as the file's window mode
    ASSERT_TRUE(keep_settings_at_end(shell));  // an existing folder is simply used
    ShellState next;
    next.identity = shell.identity;
    next.user_folder = shell.user_folder;
    read_settings_file(next);
    EXPECT_EQ(next.settings.cfg_state, 1);
    EXPECT_EQ(next.settings.window_mode_cfg, 1);
}

TEST(InstallInfo, NamesAreCaseInsensitive) {
    Settings s;
    // The CRLF line end is stripped, and an unknown name or a line without '=' is skipped.
    parse_install_info("instmode=2\r\nINSTPATH=/opt/game\nmv_mode=1\nOther=5\nnoequals\n", s);
    EXPECT_EQ(s.inst_mode, 2);
    EXPECT_EQ(s.install_folder, fs::path("/opt/game"));
    EXPECT_EQ(s.movie_mode, 1);

    ShellState shell;
    shell.config_dir = temp_folder("config");
    // read_install_info reads Tarv.reg in config_dir. With no file it returns false, and inst_mode
    // keeps -1.
    EXPECT_FALSE(read_install_info(shell));  // absent file = absent key
    EXPECT_EQ(shell.settings.inst_mode, -1);
    std::ofstream(shell.config_dir / "Tarv.reg") << "InstMode=1\n";
    EXPECT_TRUE(read_install_info(shell));
    EXPECT_EQ(shell.settings.inst_mode, 1);
}

TEST(DirectX, EveryBackEndIsAvailable) {
    Settings s;
    // The reported version and revision are fixed, and 904 is the revision the dialog test treats
    // as new enough for Direct3D.
    check_directx_version(s);
    EXPECT_EQ(s.dx_version, 0x40009u);
    EXPECT_EQ(s.dx_revision, 904u);
    EXPECT_EQ(s.dx_mode, 1);
}

TEST(CdSearch, GameFolderCopyOfTheDisc) {
    HeadlessPlatform platform;
    Engine engine(platform);
    const fs::path game = temp_folder("cdgame");
    engine.files.game_folder = game;
    set_data_folder_prefix(engine.files, "old\\");
    // A stale prefix is cleared before the search, so failing leaves it empty rather than old.
    EXPECT_FALSE(search_cd_data_folder(engine.files, engine.shell));
    EXPECT_EQ(get_data_folder_prefix(engine.files), "");  // cleared even without a disc

    fs::create_directories(game / "CD" / "tarv");  // letter case does not matter
    std::ofstream(game / "CD" / "tarv" / "PIC.AT2") << "x";
    // The resolver is invalidated so that the folders made after the failed search are seen.
    engine.files.resolver.invalidate();
    EXPECT_TRUE(search_cd_data_folder(engine.files, engine.shell));
    // The prefix is built as "cd" plus the stored folder name, whatever letter case the folders
    // have on disk.
    EXPECT_EQ(get_data_folder_prefix(engine.files), "cd\\TARV\\");

    engine.shell.settings.cd_marker_file = "other.at2";  // "-cd"
    // With a marker file that is not in the folder, no folder qualifies.
    EXPECT_FALSE(search_cd_data_folder(engine.files, engine.shell));
}

}  // namespace
}  // namespace tarv
