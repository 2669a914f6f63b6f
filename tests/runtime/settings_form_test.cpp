// The settings dialog handed to a platform with controls of its own: what
// the platform is shown, and how its answer reaches the settings.
#include "runtime/settings_form.h"

#include <gtest/gtest.h>

#include "platforms/headless/headless_platform.h"
#include "runtime/engine.h"
#include "runtime/settings_dialog.h"

namespace tarv {
namespace {

// A headless platform that shows the dialog itself and answers as told.
struct FormPlatform : HeadlessPlatform {
    SettingsAnswer answer = SettingsAnswer::start;
    int choice = 0;
    bool on = false;
    SettingsForm shown;
    bool virtual_clock() const override { return false; }
    SettingsAnswer settings_form(SettingsForm& form) override {
        shown = form;
        form.choice = choice;
        form.switch_on = on;
        return answer;
    }
};

TEST(SettingsForm, ThePlatformShowsTheDialogAndItsAnswerIsApplied) {
    FormPlatform platform;
    Engine engine(platform);
    Settings& s = engine.shell.settings;
    s.dx_version = 0x40009;
    s.dx_revision = 902;  // too old for Direct3D
    engine.shell.cpu.simd_flag = 1;
    platform.choice = SettingsDialogModel::no_directx;
    ASSERT_TRUE(settings_dialog(engine));
    EXPECT_EQ(platform.shown.title_utf8, "ゲーム設定");
    ASSERT_EQ(platform.shown.choices_utf8.size(), 3u);
    EXPECT_EQ(platform.shown.enabled, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(platform.shown.choice, SettingsDialogModel::directdraw);
    EXPECT_TRUE(platform.shown.switch_on);
    EXPECT_EQ(s.dx_mode, 0);
    EXPECT_EQ(engine.shell.cpu.simd_flag, 0);
    EXPECT_FALSE(platform.has_window());  // the engine drew nothing

    // A choice the dialog could not offer keeps the one it opened on.
    SettingsDialogModel model(s, 0);
    platform.choice = SettingsDialogModel::direct3d;
    EXPECT_EQ(settings_on_platform(engine, model), SettingsAnswer::start);
    EXPECT_EQ(model.choice, SettingsDialogModel::no_directx);

    platform.answer = SettingsAnswer::quit;
    EXPECT_FALSE(settings_dialog(engine));

    engine.shell.english = true;
    settings_on_platform(engine, model);
    EXPECT_EQ(platform.shown.title_utf8, "Game settings");
}

}  // namespace
}  // namespace tarv
