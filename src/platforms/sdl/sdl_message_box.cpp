#include "platforms/sdl/sdl_message_box.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace tarv {
namespace {

// Ends the processes that thread `tid` of this process started (the box's
// child; a child started on the box thread is listed under that thread).
// SIGKILL, because a forked child keeps this process's stop handlers, which
// only raise a flag. False when none was found (the child may not exist yet).
bool end_children_of(pid_t tid) {
    std::ifstream children("/proc/self/task/" + std::to_string(tid) + "/children");
    bool ended = false;
    pid_t pid = 0;
    while (children >> pid) {
        if (pid > 0 && ::kill(pid, SIGKILL) == 0) ended = true;
    }
    return ended;
}

}  // namespace

int show_stoppable_message_box(const SDL_MessageBoxData& data, int& button,
                               const std::function<bool()>& stop) {
    if (!stop) return SDL_ShowMessageBox(&data, &button);
    std::atomic<pid_t> tid{0};
    std::atomic<bool> done{false};
    int result = -1, chosen = -1;
    std::thread box([&] {
        tid.store(::gettid());
        result = SDL_ShowMessageBox(&data, &chosen);
        done.store(true);
    });
    bool ended = false;
    while (!done.load()) {
        if (!ended && tid.load() != 0 && stop()) ended = end_children_of(tid.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    box.join();
    button = ended ? -1 : chosen;
    return ended ? -1 : result;
}

}  // namespace tarv
