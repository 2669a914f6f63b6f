// One running game at a time: an advisory lock on "tarv.lock" in the folder
// that holds the games' user folders. A second start leaves a raise request
// beside the lock, which the running game answers by raising its window.
#pragma once

#include <filesystem>

namespace tarv {

class SingleInstance {
  public:
    SingleInstance() = default;
    ~SingleInstance() { release(); }
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock, or when no lock file can
    // be made at all (the check is then skipped). False when another
    // instance holds it; a raise request is left for that instance.
    bool acquire(const std::filesystem::path& folder);
    void release();
    // True once for each raise request left by a later start.
    bool take_raise_request();

  private:
    int fd_ = -1;
    std::filesystem::path folder_;
};

}  // namespace tarv
