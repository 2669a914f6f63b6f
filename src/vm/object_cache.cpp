/*
 * Loads object files into CodeImages and keeps up to 128 of them for the process, keyed by exact
 * path. cache_open first releases whatever the image held, then serves a cached entry or reads the
 * file. A newly read file goes into the cache when there is room; otherwise the image owns it.
 * release_image frees only owned bytes, never cached ones.
 */
#include "vm/object_cache.h"

#include <climits>

#include "vm/translation.h"
#include "vm/vm_state.h"

namespace tarv {

bool cache_open(ObjectCache& cache, CodeImage& image, std::string_view path,
                const DataFileReader& read) {
    // The image is emptied and pc reset before any check, so a failed open leaves it with no code.
    release_image(image);
    image.pc = 0;
    image.cached = false;
    if (path.size() > ObjectCache::kMaxPath) return false;

    for (const ObjectCacheEntry& e : cache.entries) {
        if (e.path == path) {
            image.data = e.data.data();
            image.size = e.size;
            image.cached = true;
            image.translation = e.translation;
            return true;
        }
    }

    std::vector<uint8_t> bytes;
    int64_t n = read(path, bytes);
    // The image size is a 32-bit count; anything larger cannot be run.
    if (n <= 0 || n > INT32_MAX || size_t(n) > bytes.size()) return false;
    // Trims the buffer to the reported count in case the reader left extra bytes.
    bytes.resize(size_t(n));

    // When the cache is full, the image keeps its own copy and its own translation, and cached
    // stays false so release_image frees it.
    if (cache.entries.size() >= size_t(ObjectCache::kCapacity)) {
        image.owned = std::move(bytes);
        image.data = image.owned.data();
        image.size = int32_t(n);
        image.translation = translate_image(image.data, image.size);
        return true;
    }
    // Reserving all 128 slots at once means emplace_back never reallocates entries, so `e` and
    // earlier entries stay where they are.
    if (cache.entries.capacity() < size_t(ObjectCache::kCapacity))
        cache.entries.reserve(ObjectCache::kCapacity);
    ObjectCacheEntry& e = cache.entries.emplace_back();
    e.path.assign(path);
    e.data = std::move(bytes);
    e.size = int32_t(n);
    e.translation = translate_image(e.data.data(), e.size);
    image.data = e.data.data();
    image.size = e.size;
    image.cached = true;
    image.translation = e.translation;
    return true;
}

bool cache_open(VmState& vm, CodeImage& image, std::string_view path) {
    return cache_open(vm.object_cache, image, path,
                      [&vm](std::string_view p, std::vector<uint8_t>& out) {
                          return vm.host->read_data_file(p, out);
                      });
}

void release_image(CodeImage& image) {
    // Cached bytes belong to their cache entry; only owned bytes are freed here.
    if (!image.cached) {
        image.owned.clear();
        image.owned.shrink_to_fit();
    }
    image.data = nullptr;
    image.size = 0;
    image.cached = false;
    image.translation.reset();
}

void own_image(CodeImage& image, std::vector<uint8_t> bytes) {
    release_image(image);
    image.owned = std::move(bytes);
    image.data = image.owned.data();
    image.size = int32_t(image.owned.size());
    image.pc = 0;
}

// Frees every entry's bytes, so images still marked cached point into freed memory and must be
// released first.
void cache_free_all(ObjectCache& cache) {
    cache.entries.clear();
}

}  // namespace tarv
