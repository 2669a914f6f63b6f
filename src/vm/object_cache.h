// Script object images and the process-wide cache of loaded object files.
// An object file is one flat byte image executed from offset 0; loaded
// images stay cached (up to 128 of them) until shut-down.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct VmState;
struct Translation;

// The code a context runs. `data` points either into the cache (cached) or
// into `owned` (the uncached 129th and later scripts).
struct CodeImage {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t pc = 0;
    bool cached = false;
    std::vector<uint8_t> owned;
    // The translated form of data, shared with the cache entry; made on
    // first use for an image whose bytes were set by hand.
    std::shared_ptr<const Translation> translation;
};

struct ObjectCacheEntry {
    std::string path;           // byte-exact, case matters
    std::vector<uint8_t> data;  // never moves while the entry lives
    int32_t size = 0;
    std::shared_ptr<const Translation> translation;  // made when the entry is loaded
};

struct ObjectCache {
    static constexpr int kCapacity = 128;
    // Paths are kept in 2048-byte fields with a terminating zero; longer
    // paths are refused rather than cut.
    static constexpr size_t kMaxPath = 2047;
    std::vector<ObjectCacheEntry> entries;  // never more than kCapacity
};

// Reads a whole data file into the buffer: the byte count, or <= 0 on failure.
using DataFileReader = std::function<int64_t(std::string_view path, std::vector<uint8_t>& out)>;

// Points `image` at the object file `path` (a data path such as "obj\main.o"),
// from the cache or read through read_data_file. False when unreadable.
bool cache_open(VmState& vm, CodeImage& image, std::string_view path);
// The same over an explicit cache and reader.
bool cache_open(ObjectCache& cache, CodeImage& image, std::string_view path,
                const DataFileReader& read);
void release_image(CodeImage& image);
// Makes `bytes` the image's own uncached data, pc 0 (tests and tools that
// run code they built).
void own_image(CodeImage& image, std::vector<uint8_t> bytes);
void cache_free_all(ObjectCache& cache);

}  // namespace tarv
