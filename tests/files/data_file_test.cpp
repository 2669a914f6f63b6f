// The data-file lookup on disk: loose files before archives, the archive
// lookup with its case folding, hostile index contents and the file-error
// log entries of short index and names files.
#include "files/data_file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/error_log.h"
#include "common/sjis.h"
#include "encoders/archive_writer.h"
#include "files/archive_format.h"
#include "files/files_state.h"
#include "files/patch_folders.h"
#include "temp_folder.h"

using namespace tarv;
using files_test::bytes_of;
using files_test::read_text;
using files_test::TempFolder;
using files_test::write_bytes;

namespace {

// The temporary folder is both the game folder and the error log's install folder. save is created
// so the log can be written there and read back by log_text.
struct DataFolder {
    TempFolder dir;
    FilesState files;
    ErrorLog log;

    DataFolder() {
        files.game_folder = dir.path();
        log.install_folder = dir.path();
        std::filesystem::create_directories(dir.path() / "save");
    }

    // An archive is three files under one base name: index .at2, names .nme and data .det. The
    // first path component of a request selects the base name.
    void write_archive(const std::string& base, std::vector<archive::SourceEntry> entries) {
        archive::ArchiveBytes bytes;
        std::string error;
        ASSERT_TRUE(archive::build_archive(std::move(entries), bytes, error)) << error;
        write_bytes(dir.path() / (base + ".at2"), bytes.index);
        write_bytes(dir.path() / (base + ".nme"), bytes.names);
        write_bytes(dir.path() / (base + ".det"), bytes.data);
    }

    // Overwrites the index with hand-made entries (and a trailer).
    void write_index(const std::string& base, const std::vector<archive::IndexEntry>& entries) {
        // Each index entry takes 20 bytes. The fourth field of the brace lists is never written,
        // so bytes 12 to 15 stay zero. Four zero bytes follow the entries as the trailer.
        std::vector<uint8_t> raw(entries.size() * 20 + 4, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            uint8_t* p = raw.data() + i * 20;
            archive::write_u32(p, e.name_offset);
            archive::write_u32(p + 4, e.data_offset);
            archive::write_u32(p + 8, e.packed_size);
            archive::write_u32(p + 16, e.unpacked_size);
        }
        write_bytes(dir.path() / (base + ".at2"), raw);
    }

    int64_t read(std::string_view path, std::vector<uint8_t>& out) {
        return read_data_file(files, log, path, out);
    }
    // A non-positive result becomes text such as "<-1>" for missing or "<0>" for empty, so
    // failures can be compared as strings.
    std::string read_string(std::string_view path) {
        std::vector<uint8_t> out;
        int64_t n = read(path, out);
        if (n <= 0) return "<" + std::to_string(n) + ">";
        return std::string(out.begin(), out.end());
    }
    std::string log_text() { return read_text(dir.path() / "save" / "tarv_error.log"); }
};

// Searching again from at + 1 counts overlapping occurrences too.
size_t count_of(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// The bytes depend on both position and seed, so each entry's contents differ from every other
// entry's.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i / 7 + seed) * (i % 5 == 0 ? 0xFF : 3));
    return v;
}

}  // namespace

TEST(DataFile, ReadsEveryArchiveEntryWithFoldedNames) {
    DataFolder d;
    std::vector<archive::SourceEntry> entries;
    // This entry name is built from Shift_JIS bytes, not UTF-8.
    const std::string sjis_name = sjis("ev\\背景.bmp");
    const char* names[] = {"ev\\a01.bmp", "EV\\A02.bmp", "title.bmp", "z", "ev\\sub\\Deep.bin"};
    uint32_t seed = 1;
    for (const char* n : names) {
        entries.push_back({n, pattern(3000 + seed * 17, seed)});
        ++seed;
    }
    entries.push_back({sjis_name, pattern(100, 99)});
    d.write_archive("pic", entries);

    for (const auto& e : entries) {
        std::vector<uint8_t> out;
        // The text after the first backslash is the whole entry name, further backslashes
        // included, as in ev\sub\Deep.bin.
        ASSERT_EQ(d.read("pic\\" + e.name, out), int64_t(e.data.size())) << e.name;
        EXPECT_EQ(out, e.data) << e.name;
        EXPECT_TRUE(data_file_exists(d.files, d.log, "pic\\" + e.name));
    }
    // Entry names and archive names are both matched regardless of case.
    std::vector<uint8_t> out;
    EXPECT_EQ(d.read("PIC\\EV\\A01.BMP", out), int64_t(entries[0].data.size()));
    EXPECT_EQ(out, entries[0].data);
    EXPECT_EQ(d.read("Pic\\ev\\a02.BMP", out), int64_t(entries[1].data.size()));
    // Every miss returns -1. pic\ev is only a prefix of entry names, and pic alone has no
    // backslash, so it selects no archive.
    EXPECT_EQ(d.read("pic\\ev\\a03.bmp", out), -1);
    EXPECT_EQ(d.read("pic\\ev", out), -1);
    EXPECT_EQ(d.read("nothing\\ev\\a01.bmp", out), -1);
    EXPECT_EQ(d.read("pic", out), -1);  // no backslash, no loose file
    EXPECT_FALSE(data_file_exists(d.files, d.log, "pic\\missing"));
    // A Shift_JIS archive name whose trail byte is 0x5C (表 = 95 5C).
    d.write_archive("表", {{"a.txt", bytes_of("kanji")}});
    // The archive files are named in UTF-8 on disk but are found from a Shift_JIS request whose
    // trail byte must not split the name.
    EXPECT_EQ(d.read_string(sjis("表\\a.txt")), "kanji");
    // Successful reads and plain misses add nothing to the error log.
    EXPECT_EQ(d.log_text(), "");
}

TEST(DataFile, LooseFilesComeFirstThenPrefixThenArchive) {
    DataFolder d;
    d.write_archive("snd", {{"a.wav", bytes_of("archive-a")},
                            {"b.wav", bytes_of("archive-b")},
                            {"c.wav", bytes_of("archive-c")}});
    // This loose copy differs from the request only in letter case, yet it is chosen before the
    // prefix copy and the archive entry.
    write_bytes(d.dir.path() / "SND" / "A.WAV", bytes_of("loose-a"));
    write_bytes(d.dir.path() / "cd" / "data" / "snd" / "a.wav", bytes_of("prefix-a"));
    write_bytes(d.dir.path() / "cd" / "data" / "snd" / "b.wav", bytes_of("prefix-b"));
    ASSERT_TRUE(set_data_folder_prefix(d.files, "cd\\data\\"));
    EXPECT_EQ(d.read_string("snd\\a.wav"), "loose-a");
    EXPECT_EQ(d.read_string("snd\\b.wav"), "prefix-b");
    EXPECT_EQ(d.read_string("snd\\c.wav"), "archive-c");
    // open_loose_file finds files under the prefix but not archive entries.
    EXPECT_TRUE(open_loose_file(d.files, "snd\\b.wav"));
    EXPECT_FALSE(open_loose_file(d.files, "snd\\c.wav"));

    // The archive itself may also lie under the prefix.
    std::filesystem::rename(d.dir.path() / "snd.at2", d.dir.path() / "cd" / "data" / "snd.at2");
    std::filesystem::rename(d.dir.path() / "snd.nme", d.dir.path() / "cd" / "data" / "snd.nme");
    std::filesystem::rename(d.dir.path() / "snd.det", d.dir.path() / "cd" / "data" / "snd.det");
    EXPECT_EQ(d.read_string("snd\\c.wav"), "archive-c");

    // An empty loose file reads as 0 bytes (a failure for every caller).
    write_bytes(d.dir.path() / "empty.txt", {});
    // An empty file returns 0 rather than -1, and it still counts as existing.
    EXPECT_EQ(d.read_string("empty.txt"), "<0>");
    EXPECT_TRUE(data_file_exists(d.files, d.log, "empty.txt"));
}

TEST(DataFile, HostileIndexEntriesNeverOverreachOrOverallocate) {
    DataFolder d;
    d.write_archive("x", {{"a", bytes_of("hello hello hello")}, {"b", bytes_of("second")}});
    const auto det_size = uint32_t(std::filesystem::file_size(d.dir.path() / "x.det"));
    std::vector<uint8_t> out;

    // A claimed 4 GiB output is bounded by what the packed bytes can make.
    d.write_index("x", {{0, 0, det_size, 0, 0xFFFFFFFFu}});
    EXPECT_GT(d.read("x\\a", out), 0);
    EXPECT_LE(out.size(), size_t(det_size) * 3);
    // Data beyond the end of the data file, or an offset that wraps.
    d.write_index("x", {{0, 0, det_size + 1, 0, 10}});
    EXPECT_EQ(d.read("x\\a", out), -1);
    // 0xFFFFFFF0 + 0x20 wraps past 32 bits, so the range check rejects it instead of reading near
    // the start.
    d.write_index("x", {{0, 0xFFFFFFF0u, 0x20, 0, 10}});
    EXPECT_EQ(d.read("x\\a", out), -1);
    // A name offset outside the names block compares as an empty name.
    d.write_index("x", {{0xFFFFFF00u, 0, 1, 0, 1}});
    EXPECT_EQ(d.read("x\\a", out), -1);
    // A shorter unpacked size cuts the output there.
    d.write_index("x", {{0, 0, det_size, 0, 5}});
    EXPECT_EQ(d.read_string("x\\a"), "hello");
    // An index with no whole entry finds nothing.
    write_bytes(d.dir.path() / "x.at2", {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(d.read("x\\a", out), -1);
    EXPECT_FALSE(data_file_exists(d.files, d.log, "x\\a"));
    // An unterminated last name ends at the end of the names block.
    d.write_index("x", {{0, 0, det_size, 0, 17}});
    write_bytes(d.dir.path() / "x.nme", {'a', 0, 0, 0, 0});
    EXPECT_EQ(d.read_string("x\\a"), "hello hello hello");
    write_bytes(d.dir.path() / "x.nme", {'b', 'b', 0, 0, 0, 0});
    EXPECT_EQ(d.read("x\\b", out), -1);
    write_bytes(d.dir.path() / "x.nme", {'a', 'b', 1, 2, 3});
    EXPECT_EQ(d.read_string("x\\a"), "hello hello hello");
    // None of these malformed indexes writes to the error log.
    EXPECT_EQ(d.log_text(), "");
}

// The names are stored b, a, c. The lookup probes the middle entry a first and finds it. For b it
// moves toward greater names and misses, since b sits before a. data_file_exists checks every
// entry with case folding, so it finds both b and C.
TEST(DataFile, BinarySearchNeedsSortedIndexButExistenceScans) {
    DataFolder d;
    // Names block "b\0a\0c\0": entries b, a, c (not in order).
    write_bytes(d.dir.path() / "u.nme", {'b', 0, 'a', 0, 'c', 0, 0, 0, 0, 0});
    write_bytes(d.dir.path() / "u.det", bytes_of("BAC"));
    d.write_index("u", {{0, 0, 1, 0, 1}, {2, 1, 1, 0, 1}, {4, 2, 1, 0, 1}});
    EXPECT_EQ(d.read_string("u\\a"), "A");  // the middle entry: found at once
    EXPECT_EQ(d.read_string("u\\b"), "<-1>");
    EXPECT_TRUE(data_file_exists(d.files, d.log, "u\\b"));
    EXPECT_TRUE(data_file_exists(d.files, d.log, "u\\C"));
}

TEST(DataFile, ShortIndexAndNamesFilesAreRetriedABoundedNumberOfTimes) {
    DataFolder d;
    d.write_archive("s", {{"a", bytes_of("data")}});
    // A two-byte names file is too short for the index, which makes the read fail.
    write_bytes(d.dir.path() / "s.nme", {0, 0});
    std::vector<uint8_t> out;
    EXPECT_EQ(d.read("s\\a", out), -1);
    std::string log = d.log_text();
    const std::string category = sjis("ファイル操作中にエラーが発生しました");
    // The short names file is logged four times, with error counts 0 to 3.
    EXPECT_EQ(count_of(log, category), 4u);
    for (int count = 0; count < 4; ++count) {
        EXPECT_NE(log.find(sjis("ファイル「s.nme」、エラーカウント") + std::to_string(count)),
                  std::string::npos)
            << count;
    }

    std::filesystem::remove(d.dir.path() / "save" / "tarv_error.log");
    // A three-byte index logs one to four times, and every one of those entries carries count 0.
    write_bytes(d.dir.path() / "s.at2", {0, 0, 0});
    EXPECT_EQ(d.read("s\\a", out), -1);
    log = d.log_text();
    EXPECT_GE(count_of(log, category), 1u);
    EXPECT_LE(count_of(log, category), 4u);
    EXPECT_EQ(count_of(log, sjis("ファイル「s.at2」、エラーカウント0")), count_of(log, category));
}

TEST(DataFile, ConcurrentReadsEachGetTheirOwnEntry) {
    DataFolder d;
    std::vector<archive::SourceEntry> entries;
    for (int i = 0; i < 24; ++i) entries.push_back({"e" + std::to_string(i), pattern(5000, i)});
    d.write_archive("c", entries);
    // The loose file c/e3 takes precedence over archive entry e3, so thread checks for i == 3
    // expect "loose".
    write_bytes(d.dir.path() / "c" / "e3", bytes_of("loose"));
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each read all 24 entries five times through the same FilesState and
        // ErrorLog, and count mismatches per thread.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (int i = 0; i < 24; ++i) {
                    std::vector<uint8_t> out;
                    int64_t n = read_data_file(d.files, d.log, "c\\e" + std::to_string(i), out);
                    bool ok = i == 3 ? out == bytes_of("loose")
                                     : n == int64_t(entries[size_t(i)].data.size()) &&
                                           out == entries[size_t(i)].data;
                    if (!ok) ++failures[size_t(t)];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(DataFile, UnreadablyLargeLooseFileReportsOutOfMemory) {
    DataFolder d;
    // A sparse file larger than a byte count can report.
    std::filesystem::create_directories(d.dir.path() / "pic");
    write_bytes(d.dir.path() / "pic" / "huge.bmp", {});
    // 0x90000000 is 2415919104 bytes.
    std::filesystem::resize_file(d.dir.path() / "pic" / "huge.bmp", 0x90000000ull);
    std::vector<uint8_t> out;
    bool out_of_memory = false;
    // The call returns 0, sets the out-of-memory flag and leaves out empty, instead of attempting
    // the read.
    EXPECT_EQ(read_data_file(d.files, d.log, "pic\\huge.bmp", out, &out_of_memory), 0);
    EXPECT_TRUE(out_of_memory);
    EXPECT_TRUE(out.empty());
}

TEST(DataFile, PatchFoldersReplaceLooseFilesEntriesAndWholeArchives) {
    DataFolder d;
    TempFolder above, second;
    // first is a subfolder of above, so above/outside.txt lies just outside a patch folder.
    const std::filesystem::path first = above.path() / "in";
    d.write_archive("pic",
                    {{"bg.bmp", bytes_of("archive-bg")}, {"cg.bmp", bytes_of("archive-cg")}});
    write_bytes(d.dir.path() / "text.txt", bytes_of("game-text"));
    write_bytes(d.dir.path() / "cd" / "snd" / "a.wav", bytes_of("prefix-a"));
    ASSERT_TRUE(set_data_folder_prefix(d.files, "cd\\"));
    // Names match as in the game folder: letter case, either separator.
    write_bytes(first / "PIC" / "Bg.BMP", bytes_of("first-bg"));
    write_bytes(first / "Text.txt", bytes_of("first-text"));
    write_bytes(second.path() / "pic" / "bg.bmp", bytes_of("second-bg"));
    write_bytes(second.path() / "pic" / "cg.bmp", bytes_of("second-cg"));
    write_bytes(second.path() / "cd" / "snd" / "a.wav", bytes_of("patched-a"));
    write_bytes(second.path() / "new.txt", bytes_of("new"));
    // Patch folders are searched in this order, before the game folder and the archives.
    d.files.patch_folders = {first, second.path()};

    EXPECT_EQ(d.read_string("pic\\bg.bmp"), "first-bg");  // the first folder wins
    EXPECT_EQ(d.read_string("pic/cg.bmp"), "second-cg");
    EXPECT_EQ(d.read_string("TEXT.TXT"), "first-text");
    // The second folder copies the prefix path cd\snd, so it replaces the prefix copy of
    // snd\a.wav.
    EXPECT_EQ(d.read_string("snd\\a.wav"), "patched-a");  // mirrored under the prefix
    EXPECT_TRUE(data_file_exists(d.files, d.log, "new.txt"));
    // Nothing outside a patch folder is reached through it.
    write_bytes(above.path() / "outside.txt", bytes_of("outside"));
    // A .. component that would leave the patch folder finds nothing.
    EXPECT_EQ(d.read_string("..\\outside.txt"), "<-1>");

    const auto listed = list_patched(d.files, d.log);
    std::vector<std::string> seen;
    for (const auto& p : listed)
        seen.push_back(p.data_path + "=" + std::to_string(int(p.replaces)));
    using R = PatchedFile::Replaces;
    auto row = [](const char* path, R r) {
        return std::string(path) + "=" + std::to_string(int(r));
    };
    // Each file keeps its own spelling with backslashes, in byte order of the paths. pic\bg.bmp is
    // hidden because the first folder's Bg.BMP matches the same name. new.txt replaces nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        row("PIC\\Bg.BMP", R::archive_entry), row("Text.txt", R::loose_file),
                        row("cd\\snd\\a.wav", R::loose_file), row("new.txt", R::nothing),
                        row("pic\\bg.bmp", R::hidden), row("pic\\cg.bmp", R::archive_entry)}));

    // A whole archive in a patch folder replaces the game's.
    d.files.patch_folders = {first};
    archive::ArchiveBytes bytes;
    std::string error;
    ASSERT_TRUE(archive::build_archive({{"cg.bmp", bytes_of("whole-cg")}}, bytes, error));
    write_bytes(first / "pic.at2", bytes.index);
    write_bytes(first / "pic.nme", bytes.names);
    write_bytes(first / "pic.det", bytes.data);
    EXPECT_EQ(d.read_string("pic\\cg.bmp"), "whole-cg");
    EXPECT_EQ(d.log_text(), "");
}
