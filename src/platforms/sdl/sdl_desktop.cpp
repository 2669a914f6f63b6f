// The SDL platform's desktop services: the system fonts, the user's
// folders, and opening addresses and files with the desktop's opener (whose
// processes are reaped as events are polled).
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

#include "platform/folders.h"
#include "platforms/fonts.h"
#include "platforms/sdl/sdl_platform.h"

extern char** environ;

namespace tarv {

std::optional<FontFace> SdlPlatform::font_for_character(uint32_t ch) {
    return find_font_for_character(ch);
}

void SdlPlatform::set_clipboard_text(std::string_view utf8) {
    SDL_SetClipboardText(std::string(utf8).c_str());
}

std::string SdlPlatform::clipboard_text() {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

std::vector<FontFace> SdlPlatform::list_fonts() {
    if (!fonts_listed_) {
        fonts_ = list_system_fonts();
        fonts_listed_ = true;
    }
    return fonts_;
}

std::filesystem::path SdlPlatform::config_dir() {
    return xdg_config_dir();
}

std::filesystem::path SdlPlatform::user_data_root() {
    return xdg_user_data_root();
}

std::filesystem::path SdlPlatform::user_folder(std::string_view save_folder_utf8) {
    if (!options_.user_dir.empty()) return options_.user_dir;
    return Platform::user_folder(save_folder_utf8);
}

bool SdlPlatform::shell_open(std::string_view target_utf8) {
    // Web and mail addresses and existing files only; the engine decides
    // which files may be opened. A leading '-' would read as an option of
    // the opener. The opener is started directly, without a shell.
    const std::string target(target_utf8);
    const bool url = target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
                     target.rfind("mailto:", 0) == 0;
    std::error_code ec;
    const bool file = !target.empty() && target[0] == '/' && std::filesystem::exists(target, ec);
    if (!url && !file) {
        std::fprintf(stderr, "tarv: refused to open \"%s\"\n", target.c_str());
        return false;
    }
    char opener[] = "xdg-open";
    std::vector<char> arg(target.begin(), target.end());
    arg.push_back('\0');
    char* argv[] = {opener, arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
    openers_.push_back(pid);
    return true;
}

void SdlPlatform::reap_openers() {
    // The opener hands the target to the desktop and ends; one still at work
    // is looked at again on the next pass (or, at the end, left to the
    // system).
    std::erase_if(openers_, [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

}  // namespace tarv
