/*
 * Opens a movie container by handing FFmpeg I/O callbacks that read either a duplicated file
 * descriptor or a memory span, each container keeping its own byte position. open() allocates the
 * I/O buffer and context, hooks read and seek, refuses nested opens, probes the streams and picks
 * the best video and audio stream. The factories return null when open() fails. The destructor
 * then frees whatever was allocated. Reading uses pread, so containers made by reopen() on one
 * file never move each other's position.
 */
#include "movie/movie_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace tarv {
namespace {

constexpr int kIoBufferBytes = 32768;

// Nested opens (playlists, segment lists, external references) are refused:
// a movie file speaks only for itself.
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace

std::unique_ptr<MovieContainer> MovieContainer::open_file(const std::filesystem::path& path) {
    std::unique_ptr<MovieContainer> c(new MovieContainer);
    c->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // On failure the unique_ptr's destructor closes fd_ and frees what open() allocated.
    if (c->fd_ < 0 || !c->open()) return nullptr;
    return c;
}

std::unique_ptr<MovieContainer> MovieContainer::open_descriptor(int fd) {
    std::unique_ptr<MovieContainer> c(new MovieContainer);
    c->fd_ = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (c->fd_ < 0 || !c->open()) return nullptr;
    return c;
}

std::unique_ptr<MovieContainer> MovieContainer::open_memory(std::span<const uint8_t> bytes) {
    std::unique_ptr<MovieContainer> c(new MovieContainer);
    c->memory_ = bytes;
    if (!c->open()) return nullptr;
    return c;
}

std::unique_ptr<MovieContainer> MovieContainer::reopen() const {
    // A descriptor is duplicated again, so the new container reads at a position of its own.
    return fd_ >= 0 ? open_descriptor(fd_) : open_memory(memory_);
}

MovieContainer::~MovieContainer() {
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (fd_ >= 0) ::close(fd_);
}

int MovieContainer::read(void* opaque, uint8_t* buffer, int size) {
    auto* c = static_cast<MovieContainer*>(opaque);
    int64_t got = 0;
    if (size <= 0 || c->position_ < 0) return AVERROR_EOF;
    if (c->fd_ >= 0) {
        const ssize_t n = ::pread(c->fd_, buffer, size_t(size), off_t(c->position_));
        // A read error and the end of the file both count as zero bytes, which is reported as
        // AVERROR_EOF.
        got = n > 0 ? n : 0;
    } else if (uint64_t(c->position_) < c->memory_.size()) {
        // For example, 100 bytes of memory at position 90 with size 32768 copies 10 bytes.
        got = int64_t(std::min(size_t(size), c->memory_.size() - size_t(c->position_)));
        std::memcpy(buffer, c->memory_.data() + c->position_, size_t(got));
    }
    c->position_ += got;
    return got == 0 ? AVERROR_EOF : int(got);
}

int64_t MovieContainer::seek(void* opaque, int64_t offset, int whence) {
    auto* c = static_cast<MovieContainer*>(opaque);
    int64_t size = int64_t(c->memory_.size());
    if (c->fd_ >= 0) {
        struct stat st {};
        if (::fstat(c->fd_, &st) != 0) return -1;
        size = int64_t(st.st_size);
    }
    // AVSEEK_FORCE is dropped before comparing; AVSEEK_SIZE reports the size without moving.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return size;
    int64_t target = offset;
    if (whence == SEEK_CUR) target = c->position_ + offset;
    if (whence == SEEK_END) target = size + offset;
    // A target past the end is accepted; the next read then returns AVERROR_EOF.
    if (target < 0) return -1;
    c->position_ = target;
    return target;
}

bool MovieContainer::open() {
    // Damaged files are expected here and fail quietly; FFmpeg's own
    // complaints would only clutter the terminal.
    av_log_set_level(AV_LOG_QUIET);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer) return false;
    io_ = avio_alloc_context(buffer, kIoBufferBytes, 0, this, &MovieContainer::read, nullptr,
                             &MovieContainer::seek);
    if (!io_) {
        av_free(buffer);
        return false;
    }
    format_ = avformat_alloc_context();
    // io_ stays set here, so the destructor frees it and its buffer.
    if (!format_) return false;
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = refuse_nested_open;
    if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0)
        return false;  // format_ was freed and cleared
    if (avformat_find_stream_info(format_, nullptr) < 0) return false;
    video_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audio_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // av_find_best_stream returns negative error codes; they are folded into -1 for "none".
    video_ = std::max(video_, -1);
    audio_ = std::max(audio_, -1);
    return video_ >= 0 || audio_ >= 0;
}

}  // namespace tarv
