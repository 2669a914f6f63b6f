// Movie containers in a build without FFmpeg (the browser build, for now):
// nothing opens, so a movie is reported as one that cannot be decoded.
#include "movie/movie_input.h"

namespace tarv {

std::unique_ptr<MovieContainer> MovieContainer::open_file(const std::filesystem::path&) {
    return nullptr;
}
std::unique_ptr<MovieContainer> MovieContainer::open_descriptor(int) {
    return nullptr;
}
std::unique_ptr<MovieContainer> MovieContainer::open_memory(std::span<const uint8_t>) {
    return nullptr;
}
std::unique_ptr<MovieContainer> MovieContainer::reopen() const {
    return nullptr;
}
MovieContainer::~MovieContainer() = default;
int MovieContainer::read(void*, uint8_t*, int) {
    return -1;
}
int64_t MovieContainer::seek(void*, int64_t, int) {
    return -1;
}
bool MovieContainer::open() {
    return false;
}

}  // namespace tarv
