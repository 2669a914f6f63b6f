#include "runtime/settings_form.h"

#include "runtime/engine.h"
#include "runtime/settings_dialog.h"

namespace tarv {

SettingsAnswer settings_on_platform(Engine& engine, SettingsDialogModel& model) {
    // The figures of the drawn dialog: its own 640 x 480 picture and the
    // desktop's colour depth, then the DirectX version found.
    const SettingsDialogWords w = settings_dialog_words(engine.shell, 640, 480);
    SettingsForm form;
    form.title_utf8 = w.title;
    form.lines_utf8 = {w.screen_line, w.directx_line};
    for (int i = 0; i < 3; ++i) {
        form.enabled.push_back(model.enabled(i));
        form.choices_utf8.push_back(w.choices[i]);
    }
    form.choice = model.choice;
    form.switch_utf8 = w.mmx;
    form.switch_on = model.mmx;
    form.start_utf8 = w.start;
    form.quit_utf8 = w.quit;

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
