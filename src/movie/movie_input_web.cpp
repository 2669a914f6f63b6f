// Movie containers in the browser build: the file's bytes go to the page,
// which opens them with its own decoders and keeps them as a film of its
// own. The container holds a share of that film; its stream numbers are the
// film's number (or -1 for a part that does not decode), which the video
// and sound decoders of this build use to reach it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "movie/movie_input.h"
#include "movie/movie_page_web.h"

namespace tarv {

std::unique_ptr<MovieContainer> MovieContainer::open_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    auto c = open_descriptor(fd);
    ::close(fd);
    return c;
}

std::unique_ptr<MovieContainer> MovieContainer::open_descriptor(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > INT_MAX) return nullptr;
    std::vector<uint8_t> bytes(size_t(st.st_size));
    if (::pread(fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) return nullptr;
    return open_memory(bytes);
}

// The page copies the bytes as it opens them: they need not outlive the call.
std::unique_ptr<MovieContainer> MovieContainer::open_memory(std::span<const uint8_t> bytes) {
    std::unique_ptr<MovieContainer> c(new MovieContainer);
    c->memory_ = bytes;
    if (!c->open()) return nullptr;
    return c;
}

std::unique_ptr<MovieContainer> MovieContainer::reopen() const {
    if (fd_ <= 0) return nullptr;
    tarv_movie_retain(fd_);
    std::unique_ptr<MovieContainer> c(new MovieContainer);
    c->fd_ = fd_;
    c->video_ = video_;
    c->audio_ = audio_;
    return c;
}

MovieContainer::~MovieContainer() {
    if (fd_ > 0) tarv_movie_release(fd_);
}

bool MovieContainer::open() {
    const std::span<const uint8_t> bytes = memory_;
    memory_ = {};
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return false;
    int info[5] = {};
    const int film = tarv_movie_open(bytes.data(), int(bytes.size()), info);
    if (film <= 0) return false;
    fd_ = film;
    video_ = info[0] ? film : -1;
    audio_ = info[1] ? film : -1;
    return true;
}

int MovieContainer::read(void*, uint8_t*, int) {
    return -1;
}
int64_t MovieContainer::seek(void*, int64_t, int) {
    return -1;
}

}  // namespace tarv
