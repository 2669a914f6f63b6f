// The object cache: hits without a second read, the uncached images past
// 128 entries, byte-exact keys, empty and over-long paths; and loading a
// script into a context.
#include "vm/object_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/engine.h"
#include "platforms/headless/headless_platform.h"
#include "files/temp_folder.h"
#include "vm/context.h"
#include "vm/loader.h"

using namespace tarv;

namespace {

// Serves object files from memory and counts the reads.
struct FakeFiles {
    std::map<std::string, std::vector<uint8_t>> files;
    int reads = 0;
    DataFileReader reader() {
        return [this](std::string_view path, std::vector<uint8_t>& out) -> int64_t {
            ++reads;
            auto it = files.find(std::string(path));
            if (it == files.end()) return -1;
            out = it->second;
            return int64_t(out.size());
        };
    }
};

}  // namespace

TEST(ObjectCache, CachesByExactPathUpTo128Entries) {
    ObjectCache cache;
    FakeFiles fs;
    fs.files["obj\\main.o"] = {1, 2, 3};
    fs.files["obj\\MAIN.o"] = {9, 9};
    fs.files["obj\\empty.o"] = {};
    for (int i = 0; i < 130; ++i) fs.files["obj\\s" + std::to_string(i) + ".o"] = {uint8_t(i)};

    CodeImage a, b;
    a.pc = 5;
    ASSERT_TRUE(cache_open(cache, a, "obj\\main.o", fs.reader()));
    ASSERT_TRUE(cache_open(cache, b, "obj\\main.o", fs.reader()));
    EXPECT_EQ(fs.reads, 1);
    EXPECT_TRUE(a.cached && b.cached);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.pc, 0);

    // Case matters in the key.
    ASSERT_TRUE(cache_open(cache, b, "obj\\MAIN.o", fs.reader()));
    EXPECT_EQ(fs.reads, 2);
    EXPECT_EQ(b.size, 2);
    EXPECT_EQ(cache.entries.size(), 2u);

    // Missing and empty files fail and leave no entry behind.
    EXPECT_FALSE(cache_open(cache, b, "obj\\none.o", fs.reader()));
    EXPECT_FALSE(cache_open(cache, b, "obj\\empty.o", fs.reader()));
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(cache.entries.size(), 2u);

    // Over-long paths are refused without a read.
    const int reads_before = fs.reads;
    EXPECT_FALSE(cache_open(cache, b, "obj\\" + std::string(2044, 'x'), fs.reader()));
    EXPECT_EQ(fs.reads, reads_before);

    // Fill the cache; the scripts past it run from images of their own.
    for (int i = 0; i < 126; ++i)
        ASSERT_TRUE(cache_open(cache, b, "obj\\s" + std::to_string(i) + ".o", fs.reader()));
    EXPECT_EQ(cache.entries.size(), 128u);
    CodeImage extra;
    ASSERT_TRUE(cache_open(cache, extra, "obj\\s126.o", fs.reader()));
    EXPECT_FALSE(extra.cached);
    EXPECT_EQ(extra.size, 1);
    EXPECT_EQ(extra.data[0], 126);
    EXPECT_EQ(cache.entries.size(), 128u);
    const int reads_now = fs.reads;
    ASSERT_TRUE(cache_open(cache, extra, "obj\\s126.o", fs.reader()));
    EXPECT_EQ(fs.reads, reads_now + 1);  // uncached: read again
    // Cached data stays where it was while the cache grew.
    EXPECT_EQ(a.data, cache.entries[0].data.data());
    EXPECT_EQ(a.data[2], 3);

    release_image(extra);
    EXPECT_EQ(extra.data, nullptr);
    EXPECT_TRUE(extra.owned.empty());
    cache_free_all(cache);
    EXPECT_TRUE(cache.entries.empty());
}

TEST(ObjectCache, LoadScriptReadsObjFolderThroughDataFiles) {
    files_test::TempFolder dir;
    files_test::write_bytes(dir.path() / "OBJ" / "Main.o", {0x10, 0x20, 0x30});
    HeadlessPlatform platform;
    Engine engine(platform);
    engine.files.game_folder = dir.path();

    ScriptContext ctx;
    ctx.line = 12;
    ASSERT_TRUE(load_script(engine.vm, ctx, "main"));
    EXPECT_FALSE(ctx.ended);
    EXPECT_EQ(ctx.line, -1);
    ASSERT_TRUE(ctx.name.has_value());
    EXPECT_EQ(*ctx.name, "main");
    EXPECT_TRUE(ctx.code.cached);
    ASSERT_EQ(ctx.code.size, 3);
    EXPECT_EQ(ctx.code.data[1], 0x20);
    EXPECT_EQ(engine.vm.object_cache.entries.front().path, "obj\\main.o");

    ScriptContext other;
    other.line = 7;
    EXPECT_FALSE(load_script(engine.vm, other, "absent"));
    EXPECT_TRUE(other.ended);
    EXPECT_EQ(other.line, 7);
    EXPECT_FALSE(other.name.has_value());
}
