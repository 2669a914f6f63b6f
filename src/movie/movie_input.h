// Opening a movie container with FFmpeg's demuxers. The bytes come from one
// loose file or from memory, read through our own I/O callbacks: a demuxer
// that asks to open further files or URLs (playlists, references) is
// refused, so a movie can never make the engine read anything but itself.
// FFmpeg's own probing limits apply unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

struct AVFormatContext;
struct AVIOContext;

namespace tarv {

class MovieContainer {
  public:
    // Null when the bytes are not a container FFmpeg can open, or hold no
    // video and no audio stream.
    static std::unique_ptr<MovieContainer> open_file(const std::filesystem::path& path);
    // Reads the open file `fd` (a duplicate of it is kept; several
    // containers may read one file, each at its own position).
    static std::unique_ptr<MovieContainer> open_descriptor(int fd);
    // `bytes` must outlive the container.
    static std::unique_ptr<MovieContainer> open_memory(std::span<const uint8_t> bytes);

    // The same bytes opened again, read at a position of their own.
    std::unique_ptr<MovieContainer> reopen() const;

    ~MovieContainer();
    MovieContainer(const MovieContainer&) = delete;
    MovieContainer& operator=(const MovieContainer&) = delete;

    AVFormatContext* format() const { return format_; }
    int video_stream() const { return video_; }  // -1: none
    int audio_stream() const { return audio_; }  // -1: none

  private:
    MovieContainer() = default;
    bool open();

    // The reader behind the I/O callbacks: a file descriptor, or a span of
    // memory.
    int fd_ = -1;
    std::span<const uint8_t> memory_;
    int64_t position_ = 0;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    int video_ = -1, audio_ = -1;

    static int read(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);
};

}  // namespace tarv
