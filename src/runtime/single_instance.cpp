/*
 * Keeps one game running per lock folder. acquire takes a non-blocking exclusive flock on
 * tarv.lock and keeps the descriptor open until release. A start that loses leaves an empty
 * tarv.raise file beside the lock, and the holder answers it through take_raise_request by
 * deleting that file.
 */
#include "runtime/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace tarv {

std::filesystem::path single_instance_folder(const std::filesystem::path& user_dir,
                                             const std::filesystem::path& user_data_root) {
    if (user_dir.empty()) return user_data_root;
    std::error_code ec;
    return std::filesystem::absolute(user_dir, ec);
}

bool SingleInstance::acquire(const std::filesystem::path& folder) {
    // Drops any lock held earlier, so a second acquire does not leave the old descriptor open.
    release();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path lock = folder / "tarv.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // If the lock file cannot be opened, the check is skipped and the start goes ahead.
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (std::FILE* f = std::fopen((folder / "tarv.raise").c_str(), "wb")) std::fclose(f);
        return false;
    }
    fd_ = fd;
    folder_ = folder;
    // Clears a raise request left before this process held the lock, so it is not answered at
    // once.
    std::filesystem::remove(folder / "tarv.raise", ec);
    return true;
}

void SingleInstance::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool SingleInstance::take_raise_request() {
    if (fd_ < 0) return false;
    std::error_code ec;
    // Removing the file succeeds only once, so each request is reported a single time.
    return std::filesystem::remove(folder_ / "tarv.raise", ec) && !ec;
}

}  // namespace tarv
