// The file commands as a script runs them: arrays saved and loaded whole,
// byte reads and writes at the buffer's ends, folders made for new files,
// damaged files, names that try to leave their folder, save failures, file
// dates, unknown handles, game data and requests to open documents.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <iterator>

#include "frame_rig.h"
#include "vm/var_store.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;
using frame_test::Rig;

// A rig whose install folder is the rig's folder and whose user folder is
// "user" below it (missing until something creates it). The trace, which
// also receives every error-log entry, goes to a file the tests read.
struct FileRig : Rig {
    // The user folder is only a path here; nothing creates it, so tests can see which fopen modes
    // make folders and which do not.
    FileRig() {
        engine.shell.user_folder = folder / "user";
        trace_file = folder / "trace.jsonl";
        engine.trace.open(trace_file.string());
    }

    // The bytes are pushed as given; callers convert UTF-8 names with sjis first, as fopen below
    // does.
    void push_text(std::string_view sjis_text) { push(*ctx, make_string(engine.vm, sjis_text)); }
    // Pushes a reference to variable `id` rather than its value, which is how fread, fwrite, fsave
    // and fload receive the variable they fill or read.
    void push_var(int32_t id) {
        Value* v = pool_alloc(engine.vm);
        v->type = VT_VARIABLE;
        v->i = id;
        push(*ctx, v);
    }
    // Finds local variable `id` or creates it, so calling it for its side effect alone makes a
    // target exist before any command touches it.
    VarBody& var(int32_t id) {
        VarBody* body = ctx->locals.find(id);
        return body ? *body : *ctx->locals.create(engine.vm, id);
    }
    // The old value of slot 0 is released before it is replaced, so the pool's live count stays
    // balanced.
    void set_text(int32_t id, std::string_view text) {
        VarBody& b = var(id);
        pool_release(engine.vm, b.slots[0]);
        b.slots[0] = make_string(engine.vm, text);
    }
    std::string text_of(int32_t id) {
        const Value* v = var(id).slots[0];
        return v && v->type == VT_STRING ? engine.vm.pool.text(v) : "<none>";
    }

    // Pushes name and mode in script order and runs fopen with two arguments; the tests expect a
    // positive handle on success, -1 on failure, and 0 or 1 from the query modes.
    int32_t fopen(std::string_view utf8_name, int32_t mode) {
        push_text(sjis(utf8_name));
        push_int(engine.vm, *ctx, mode);
        return finish("fopen", 2);
    }
    void fclose(int32_t handle) { run("fclose", {handle}); }
    // fread / fwrite with variable `id` as the target or source.
    void bytes_command(const char* name, int32_t handle, int32_t id, int32_t count) {
        // Pushes handle, variable reference and count in that order and dispatches the command
        // without reading a result.
        push_int(engine.vm, *ctx, handle);
        push_var(id);
        push_int(engine.vm, *ctx, count);
        dispatch(name);
    }
    // Like bytes_command without a count: handle, then the variable the whole array is saved from
    // or loaded into.
    void array_command(const char* name, int32_t handle, int32_t id) {
        push_int(engine.vm, *ctx, handle);
        push_var(id);
        dispatch(name);
    }
    // After this call later trace entries go to the ".next" file, so a test reads the trace once,
    // after the steps it checks.
    std::string trace_text() {
        engine.trace.open(trace_file.string() + ".next");  // closes and flushes the first
        std::ifstream in(trace_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Counts every box shown during the rig's life, so tests compare against a count saved before
    // the step under test.
    size_t box_count() const { return platform.shown_boxes().size(); }
    // An empty string when no box has been shown yet.
    std::string last_title() const {
        return platform.shown_boxes().empty() ? "" : platform.shown_boxes().back().title_utf8;
    }
    std::string read_file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Parent folders are made first, so a test can plant a file inside the user folder before any
    // command has created it.
    void write_file(const fs::path& p, std::string_view bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    fs::path trace_file;
};

// Covers each slot kind (integer, real, Shift-JIS string, empty string, a slot with no value, a
// large integer); loading into another variable, 4, shows the dimensions travel with the data.
TEST(FileCommands, ArraySavedEncodedComesBackWhole) {
    FileRig rig;
    VmState& vm = rig.engine.vm;
    VarBody& grid = rig.var(3);
    ASSERT_TRUE(resize_body(vm, grid, -3, 2));
    grid.slots[0] = make_int(vm, -7);
    grid.slots[1] = make_real(vm, 2.5f);
    grid.slots[2] = make_string(vm, sjis("セーブ"));
    grid.slots[3] = make_string(vm, "");
    // slot 4 stays without a value
    grid.slots[5] = make_int(vm, 123456789);

    // Mode 7 writes nothing until fclose, as the check after fsave shows.
    const int32_t out = rig.fopen("save\\slot1.dat", 7);
    ASSERT_GT(out, 0);
    rig.array_command("fsave", out, 3);
    EXPECT_FALSE(fs::exists(rig.folder / "user/save/slot1.dat"));  // written at close
    rig.fclose(out);
    ASSERT_TRUE(fs::exists(rig.folder / "user/save/slot1.dat"));

    // Mode 6 reads the encoded file back under a name whose letter case differs from the one
    // saved.
    const int32_t in = rig.fopen("SAVE\\Slot1.DAT", 6);  // any letter case finds it
    ASSERT_GT(in, 0);
    rig.array_command("fload", in, 4);
    rig.fclose(in);
    EXPECT_EQ(rig.box_count(), 0u) << rig.last_box();
    const VarBody& back = rig.var(4);
    EXPECT_EQ(back.dim1, -3);
    EXPECT_EQ(back.dim2, 2);
    ASSERT_EQ(back.slots.size(), 6u);
    EXPECT_EQ(back.slots[0]->type, VT_INT);
    EXPECT_EQ(back.slots[0]->i, -7);
    EXPECT_EQ(back.slots[1]->type, VT_REAL);
    EXPECT_EQ(back.slots[1]->f, 2.5f);
    EXPECT_EQ(back.slots[2]->type, VT_STRING);
    EXPECT_EQ(vm.pool.text(back.slots[2]), sjis("セーブ"));
    EXPECT_EQ(back.slots[3]->type, VT_STRING);
    EXPECT_EQ(vm.pool.text(back.slots[3]), "");
    // A slot saved without a value comes back without one, not as zero or an empty string.
    EXPECT_EQ(back.slots[4], nullptr);
    EXPECT_EQ(back.slots[5]->i, 123456789);
}

// Mode 8 is not one fopen accepts: it returns -1 and the report names the command.
TEST(FileCommands, UnknownModeIsFatal) {
    FileRig rig;
    EXPECT_EQ(rig.fopen("x.dat", 8), -1);
    EXPECT_NE(rig.last_box().find("モード指定が変です"), std::string::npos) << rig.last_box();
    EXPECT_NE(rig.last_box().find("fopen"), std::string::npos);
}

// The file is planted as Data.bin and opened as data.bin; reads past the end give what remains,
// then an empty string, and show no box.
TEST(FileCommands, ReadsStopAtTheEndOfTheFile) {
    FileRig rig;
    rig.write_file(rig.folder / "Data.bin", "abcdef");
    const int32_t h = rig.fopen("data.bin", 0);
    ASSERT_GT(h, 0);
    rig.var(2);
    rig.bytes_command("fread", h, 2, 2);
    EXPECT_EQ(rig.text_of(2), "ab");
    rig.bytes_command("fread", h, 2, 10);  // 10 asked, 4 left
    EXPECT_EQ(rig.text_of(2), "cdef");
    rig.bytes_command("fread", h, 2, 10);
    EXPECT_EQ(rig.text_of(2), "");
    EXPECT_EQ(rig.box_count(), 0u) << rig.last_box();
    // A missing file gives -1 in both mode 0 and mode 4.
    EXPECT_EQ(rig.fopen("missing.bin", 0), -1);
    EXPECT_EQ(rig.fopen("missing.bin", 4), -1);
}

TEST(FileCommands, WritesTakeTheSmallerOfCountAndStringSize) {
    FileRig rig;
    const int32_t h = rig.fopen("w.bin", 1);
    ASSERT_GT(h, 0);
    rig.set_text(5, "abc");
    rig.bytes_command("fwrite", h, 5, 10);  // the terminating zero too, nothing past it
    rig.bytes_command("fwrite", h, 5, 2);
    // A negative count writes nothing: the six bytes below are four from the first write and two
    // from the second.
    rig.bytes_command("fwrite", h, 5, -4);
    rig.fclose(h);
    EXPECT_EQ(rig.read_file(rig.folder / "w.bin"), std::string("abc\0ab", 6));

    // Writing through a handle opened in mode 0 is reported.
    const int32_t r = rig.fopen("w.bin", 0);
    rig.bytes_command("fwrite", r, 5, 1);
    EXPECT_NE(rig.last_box().find("読みこみファイルに書きこもうとしました"), std::string::npos);
}

TEST(FileCommands, WritingModesMakeMissingFoldersOnlyInTheUserFolder) {
    FileRig rig;
    // Mode 5 makes a and b below the user folder at open; the file itself appears only at close.
    const int32_t h = rig.fopen("a\\b\\c.dat", 5);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(fs::is_directory(rig.folder / "user/a/b"));
    EXPECT_FALSE(fs::exists(rig.folder / "user/a/b/c.dat"));
    rig.fclose(h);
    EXPECT_TRUE(fs::exists(rig.folder / "user/a/b/c.dat"));

    // Mode 1 makes no folder: the save at close fails and says so each time.
    for (int k = 1; k <= 2; ++k) {
        // With mode 1 the failed save at close shows a box on every close, unlike mode 3 in the
        // next test.
        const int32_t p = rig.fopen("nofolder\\x.dat", 1);
        ASSERT_GT(p, 0);
        rig.fclose(p);
        EXPECT_EQ(rig.box_count(), size_t(k));
        EXPECT_EQ(rig.last_title(), "error on writefile");
        EXPECT_NE(rig.last_box().find("のセーブに失敗しました"), std::string::npos);
    }
    // Nor did the failed writes create the folder beside the install folder.
    EXPECT_FALSE(fs::exists(rig.folder / "nofolder"));
}

TEST(FileCommands, OnlyTheFirstFailedEncodedSaveIsReported) {
    FileRig rig;
    for (int k = 0; k < 2; ++k) {
        // Mode 3 fails the same way twice, but only the first failure shows a box, under its own
        // title.
        const int32_t h = rig.fopen("nofolder\\x.dat", 3);
        ASSERT_GT(h, 0);
        rig.fclose(h);
    }
    ASSERT_EQ(rig.box_count(), 1u);
    EXPECT_EQ(rig.last_title(), "セーブデータの保存");
    EXPECT_NE(rig.last_box().find("書き込み禁止属性"), std::string::npos);
}

TEST(FileCommands, DamagedEncodedFileLoadsNothing) {
    FileRig rig;
    // Size 1, but the list of byte 0 stores it at position 4.
    rig.write_file(rig.folder / "user/bad.dat", std::string("\x00\x01\x01\x01\x04\x01", 6));
    // Mode 6 checks the file at open: the damaged one gives -1, a box, and no entry left in
    // open_files.
    EXPECT_EQ(rig.fopen("bad.dat", 6), -1);
    EXPECT_EQ(rig.last_box(), "データが化けています");
    EXPECT_EQ(rig.last_title(), "ゲームデータの読み込み");
    EXPECT_TRUE(rig.engine.files.open_files.empty());
}

TEST(FileCommands, DamagedArrayRecordLeavesAnEmptyScalar) {
    FileRig rig;
    VmState& vm = rig.engine.vm;
    // A row of 3 that ends after its first element; then a row far larger
    // than the value pool.
    const std::string truncated("\x03\x00\x00\x00\x01\x00\x00\x00\x05\x00\x00\x00", 12);
    const std::string huge("\xff\xff\xff\x7f", 4);
    // Both records fail alike: the target, which had two slots with a value in slot 1, becomes one
    // empty slot with dim1 0.
    for (const std::string& bytes : {truncated, huge}) {
        rig.write_file(rig.folder / "rec.bin", bytes);
        VarBody& target = rig.var(6);
        ASSERT_TRUE(resize_body(vm, target, 2, 0));
        target.slots[1] = make_int(vm, 9);
        const size_t boxes = rig.box_count();
        const int32_t h = rig.fopen("rec.bin", 0);
        rig.array_command("fload", h, 6);
        rig.fclose(h);
        ASSERT_EQ(rig.box_count(), boxes + 1);
        EXPECT_NE(rig.last_box().find("壊れたデータを読み込もうとしました\n読み込みを中断します"),
                  std::string::npos)
            << rig.last_box();
        EXPECT_NE(rig.last_box().find("fload"), std::string::npos);
        EXPECT_EQ(target.dim1, 0);
        ASSERT_EQ(target.slots.size(), 1u);
        EXPECT_EQ(target.slots[0], nullptr);
    }
}

TEST(FileCommands, LoadStopsWhenThePoolRunsOut) {
    FileRig rig;
    VmState& vm = rig.engine.vm;
    // Rebuilds the pool with 64 cells so that the load below can exhaust it.
    ASSERT_TRUE(vm.pool.build(64));
    std::string record("\x32\x00\x00\x00", 4);  // a row of 50 integers
    for (int k = 0; k < 50; ++k) record += std::string("\x01\x00\x00\x00\x07\x00\x00\x00", 8);
    rig.write_file(rig.folder / "row.bin", record);
    const int32_t h = rig.fopen("row.bin", 0);
    rig.var(8);
    std::vector<Value*> held;
    while (vm.pool.capacity() - vm.pool.live() > 30) held.push_back(make_int(vm, 1));
    rig.array_command("fload", h, 8);
    EXPECT_NE(rig.last_box().find("変数使用数が最大値を超えました"), std::string::npos)
        << rig.last_box();
    const VarBody& row = rig.var(8);
    // The row keeps its full size of 50; slots read before the pool ran out hold values and the
    // last stays empty.
    ASSERT_EQ(row.slots.size(), 50u);
    EXPECT_NE(row.slots[0], nullptr);
    EXPECT_EQ(row.slots[0]->i, 7);
    EXPECT_EQ(row.slots[49], nullptr);
    // Gives back the held cells so the pool ends balanced.
    for (Value* v : held) pool_release(vm, v);
}

TEST(FileCommands, NamesCannotLeaveTheirFolder) {
    FileRig rig;
    // Parent escapes, absolute and drive names, an empty name and "." are each refused in modes 5
    // and 7 (-1) and answered 0 by mode -2.
    for (const char* name : {"..\\outside.dat", "a\\..\\..\\outside.dat", "\\tmp\\outside.dat",
                             "C:\\outside.dat", "/outside.dat", "", "."}) {
        EXPECT_EQ(rig.fopen(name, 5), -1) << name;
        EXPECT_EQ(rig.fopen(name, 7), -1) << name;
        EXPECT_EQ(rig.fopen(name, -2), 0) << name;
    }
    EXPECT_FALSE(fs::exists(rig.folder / "outside.dat"));
    EXPECT_TRUE(rig.engine.files.open_files.empty());
    // The name in the trace shows its backslash doubled, as the trace is written as JSON lines.
    EXPECT_NE(rig.trace_text().find("フォルダの外を指すファイル名は使えません：..\\\\outside.dat"),
              std::string::npos);
    // Inside the folder a ".." part is fine.
    const int32_t h = rig.fopen("a\\..\\inside.dat", 5);
    ASSERT_GT(h, 0);
    rig.fclose(h);
    EXPECT_TRUE(fs::exists(rig.folder / "user/inside.dat"));
    // Mode -2 answers 1 for the file just made in the user folder, reached through a ".." part and
    // in another letter case.
    EXPECT_EQ(rig.fopen("x\\..\\INSIDE.dat", -2), 1);
}

TEST(FileCommands, UnknownHandlesAreReportedNotUsed) {
    FileRig rig;
    rig.var(2);
    rig.fclose(-1);  // no file: nothing happens
    // A handle of -1 is silent for fclose and fsave; fload with -1 is reported further down.
    rig.array_command("fsave", -1, 2);
    EXPECT_EQ(rig.box_count(), 0u);

    rig.fclose(4242);
    EXPECT_NE(rig.last_box().find("開いていないファイルのハンドルです"), std::string::npos);
    const int32_t h = rig.fopen("u.dat", 5);
    rig.fclose(h);
    const size_t boxes = rig.box_count();
    rig.fclose(h);  // closed already
    rig.bytes_command("fread", h, 2, 1);
    rig.array_command("fsave", h, 2);
    EXPECT_EQ(rig.run("fdate", {h, 0}), -1);
    // Each of the four calls on the closed handle shows one box, fdate also returning -1.
    EXPECT_EQ(rig.box_count(), boxes + 4);
    rig.array_command("fload", -1, 2);
    EXPECT_NE(rig.last_box().find("無効なハンドルです"), std::string::npos);
    rig.array_command("fload", h, 2);
    // fload reports both -1 and the closed handle: two more boxes.
    EXPECT_EQ(rig.box_count(), boxes + 6);
}

TEST(FileCommands, DatesOfNowAndOfFiles) {
    FileRig rig;
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    // Handle 0 asks for the current time; the tests read field 3 as the weekday, 0 as the year and
    // 7 as milliseconds, with 8 and -1 out of range.
    EXPECT_EQ(rig.run("fdate", {0, 3}), today.tm_wday);
    EXPECT_EQ(rig.run("fdate", {0, 0}), today.tm_year + 1900);
    const int32_t ms = rig.run("fdate", {0, 7});
    EXPECT_TRUE(ms >= 0 && ms < 1000) << ms;
    EXPECT_EQ(rig.run("fdate", {0, 8}), -1);
    EXPECT_EQ(rig.run("fdate", {0, -1}), -1);

    rig.write_file(rig.folder / "dated.bin", "x");
    const std::time_t then = 946684800 + 12 * 3600;  // 2000-01-01 12:00 UTC
    // The modification time is set from a fixed instant and compared with localtime of that
    // instant, so the test holds in any time zone.
    fs::last_write_time(
        rig.folder / "dated.bin",
        std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(then)));
    std::tm local{};
    localtime_r(&then, &local);
    const int32_t h = rig.fopen("dated.bin", 0);
    EXPECT_EQ(rig.run("fdate", {h, 0}), local.tm_year + 1900);
    EXPECT_EQ(rig.run("fdate", {h, 4}), local.tm_hour);
    // A file opened for writing exists only after its close.
    const int32_t w = rig.fopen("new.bin", 1);
    // The missing file gives -1 without a box.
    EXPECT_EQ(rig.run("fdate", {w, 0}), -1);
    EXPECT_EQ(rig.box_count(), 0u) << rig.last_box();
}

TEST(FileCommands, TheUserFolderPathJoinsWithNames) {
    FileRig rig;
    rig.push_text("");
    // Mode -3, run through call, leaves the user folder path on the stack as a string.
    rig.call("fopen", {-3});
    const std::string user = rig.pop_text();
    // A script joins a name to the folder it was given and opens that.
    rig.push_text(user + "notes\\a.txt");
    push_int(rig.engine.vm, *rig.ctx, 5);
    // A name built on that path is accepted although it is absolute.
    const int32_t h = rig.finish("fopen", 2);
    ASSERT_GT(h, 0) << rig.trace_text();
    rig.fclose(h);
    EXPECT_TRUE(fs::exists(rig.folder / "user/notes/a.txt"));
    // Another absolute name stays refused.
    rig.push_text("\\etc\\x.txt");
    push_int(rig.engine.vm, *rig.ctx, 5);
    EXPECT_EQ(rig.finish("fopen", 2), -1);
}

TEST(FileCommands, QueriesAndGameData) {
    FileRig rig;
    rig.push_text("");
    rig.call("fopen", {-3});
    const std::string user = rig.pop_text();
    // The path ends in a backslash and uses only backslashes, the form script names take.
    EXPECT_EQ(user.back(), '\\');
    EXPECT_NE(user.find("\\user\\"), std::string::npos) << user;
    EXPECT_EQ(user.find('/'), std::string::npos) << user;

    // Mode -1 looks in the install folder: 0 before Story.txt exists, 1 after, whatever the letter
    // case.
    EXPECT_EQ(rig.fopen("story.txt", -1), 0);
    rig.write_file(rig.folder / "Story.txt", std::string("a\0b", 3));
    EXPECT_EQ(rig.fopen("story.txt", -1), 1);
    rig.push_text("story.txt");
    // fdata leaves the whole file on the stack as one string.
    rig.dispatch("fdata");
    Value* v = nullptr;
    ASSERT_TRUE(pop_raw(*rig.ctx, v));
    ASSERT_TRUE(v && v->type == VT_STRING);
    EXPECT_EQ(rig.engine.vm.pool.text(v), std::string("a\0b", 3));  // every byte, zeros too
    pool_release(rig.engine.vm, v);
    rig.push_text("none.txt");
    // A missing file gives 0 instead of a string.
    EXPECT_EQ(rig.finish("fdata", 1), 0);
}

TEST(FileCommands, OpeningDocumentsIsRecordedAndLimited) {
    FileRig rig;
    rig.engine.shell.options.headless = true;
    rig.write_file(rig.folder / "manual.html", "<p>");
    // Each request pushes the file, then an empty folder string, matching the "dir" field in the
    // trace.
    auto shellexec = [&](std::string_view file) {
        rig.push_text(sjis(file));
        rig.push_text("");
        rig.dispatch("shellexec");
    };
    shellexec("https://example.org/");
    shellexec("manual.html");
    // A name leaving the folder and an absolute path are refused; the refusals go to the trace,
    // not to boxes.
    shellexec("..\\..\\bin\\sh");
    shellexec("/bin/sh");
    EXPECT_EQ(rig.box_count(), 0u) << rig.last_box();
    const std::string trace = rig.trace_text();
    EXPECT_NE(trace.find("{\"ev\":\"shell\",\"file\":\"https://example.org/\",\"dir\":\"\"}"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("\"file\":\"manual.html\""), std::string::npos);
    EXPECT_NE(trace.find("許されていないファイルです：..\\\\..\\\\bin\\\\sh"), std::string::npos);
    EXPECT_NE(trace.find("許されていないファイルです：/bin/sh"), std::string::npos);
    // manual.html, present in the folder, is not refused.
    EXPECT_EQ(trace.find("許されていないファイルです：manual"), std::string::npos);

    // An integer where the second string belongs shows a box.
    rig.push_text("x");
    rig.run("shellexec", {3});
    EXPECT_NE(rig.last_box().find("引数が文字列になっていません"), std::string::npos);
}

}  // namespace
}  // namespace tarv
