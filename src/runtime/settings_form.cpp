#include "runtime/settings_form.h"

#include <cstdio>

#include "runtime/engine.h"
#include "runtime/engine_words.h"
#include "runtime/settings_dialog.h"

namespace tarv {

SettingsAnswer settings_on_platform(Engine& engine, SettingsDialogModel& model) {
    const ShellState& shell = engine.shell;
    const auto words = [&](std::string_view utf8) {
        return shell.english ? english_words(utf8) : std::string(utf8);
    };
    SettingsForm form;
    form.title_utf8 = words("ゲーム設定");
    // The figures the drawn dialog shows: its own 640 x 480 picture and the
    // desktop's colour depth, then the DirectX version found.
    char line[128];
    std::snprintf(line, sizeof line, words("%dx%dドット  %dビットカラー").c_str(), 640, 480,
                  shell.desktop_depth);
    form.lines_utf8.push_back(line);
    const Settings& s = shell.settings;
    std::snprintf(line, sizeof line, "DirectX %d(%8x:%8x)", int(s.dx_version & 0xFFFF),
                  s.dx_version, s.dx_revision);
    form.lines_utf8.push_back(line);
    for (const char* choice :
         {"Direct3Dを使用する(推奨)", "DirectDrawを使用する", "DirectXを使用しない"}) {
        form.enabled.push_back(model.enabled(int(form.choices_utf8.size())));
        form.choices_utf8.push_back(words(choice));
    }
    form.choice = model.choice;
    form.switch_utf8 = words("MMXを使用する");
    form.switch_on = model.mmx;
    form.start_utf8 = words("ゲーム開始");
    form.quit_utf8 = words("終了する");

    const SettingsAnswer answer = engine.platform.settings_form(form);
    if (answer == SettingsAnswer::start) {
        // A choice the dialog could not offer keeps the one it opened on.
        if (form.choice >= 0 && form.choice < 3 && model.enabled(form.choice)) {
            model.choice = form.choice;
        }
        model.mmx = form.switch_on;
    }
    return answer;
}

}  // namespace tarv
