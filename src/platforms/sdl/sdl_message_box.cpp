#include "platforms/sdl/sdl_message_box.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platforms/sdl/sdl_platform.h"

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

BoxAnswer SdlPlatform::message_box(BoxIcon icon, BoxButtons buttons, std::string_view title_utf8,
                                   std::string_view text_utf8) {
    std::vector<SDL_MessageBoxButtonData> list;
    auto add = [&](BoxAnswer answer, const char* label) {
        list.push_back(SDL_MessageBoxButtonData{0, int(answer), label});
    };
    switch (buttons) {
        case BoxButtons::ok:
            add(BoxAnswer::ok, "OK");
            break;
        case BoxButtons::ok_cancel:
            add(BoxAnswer::ok, "OK");
            add(BoxAnswer::cancel, "キャンセル");
            break;
        case BoxButtons::yes_no:
            add(BoxAnswer::yes, "はい");
            add(BoxAnswer::no, "いいえ");
            break;
        case BoxButtons::yes_no_cancel:
            add(BoxAnswer::yes, "はい");
            add(BoxAnswer::no, "いいえ");
            add(BoxAnswer::cancel, "キャンセル");
            break;
    }
    list.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    list.back().flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    if (icon == BoxIcon::warning)
        flags |= SDL_MESSAGEBOX_WARNING;
    else if (icon == BoxIcon::error)
        flags |= SDL_MESSAGEBOX_ERROR;
    else
        flags |= SDL_MESSAGEBOX_INFORMATION;
    const std::string title(title_utf8), text(text_utf8);
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = window_;
    data.title = title.c_str();
    data.message = text.c_str();
    data.numbuttons = int(list.size());
    data.buttons = list.data();
    int chosen = -1;
    if (show_stoppable_message_box(data, chosen, stop_check_) != 0 || chosen < 0) {
        if (!stop_check_ || !stop_check_())
            std::fprintf(stderr, "tarv: %s: %s\n", title.c_str(), text.c_str());
        // Closed without a button (or no box possible): the Escape button.
        return static_cast<BoxAnswer>(list.back().buttonid);
    }
    return static_cast<BoxAnswer>(chosen);
}

}  // namespace tarv
