// One running game at a time: an advisory lock on "tarv.lock" in the folder
// that holds the games' user folders, or inside the user folder that
// --user-dir names (so runs with their own user folders never meet). A second start leaves a raise
// request beside the lock, which the running game answers by raising its window.
#pragma once

#include <filesystem>

namespace tarv {

// The folder of the lock: inside `user_dir` when the command line named
// one, else `user_data_root`, the folder of every game's user folder.
std::filesystem::path single_instance_folder(const std::filesystem::path& user_dir,
                                             const std::filesystem::path& user_data_root);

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
