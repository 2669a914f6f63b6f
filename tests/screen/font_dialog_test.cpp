// The font dialog: keys move the selection and confirm it in a window;
// without a window the current font stays.
#include "screen/font_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "screen/frame_slots.h"
#include "common/png.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "gfx/frame_ops.h"
#include "platforms/headless/headless_platform.h"
#include "screen/font_library.h"
#include "screen/font_select.h"
#include "screen/screen_create.h"

namespace tarv {
namespace {

// Builds a key_down event that carries only the key code; every other field keeps its default.
PlatformEvent key(int vk) {
    PlatformEvent e;
    e.type = PlatformEvent::Type::key_down;
    e.vk = vk;
    return e;
}

class FontDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.text.fonts = std::make_unique<FontLibrary>(fallback_font_faces());
        // The tests read faces[1], which needs at least two installed faces, so the whole fixture
        // skips when fewer are found.
        if (engine.text.fonts->face_names().size() < 2) GTEST_SKIP() << "IPA fonts not installed";
        build_draw_tables(engine.frames.tables, engine.rng);
        faces = installed_face_list(engine.text, engine.platform);
        // Starting every test on the first face gives the dialog a known selection to move from.
        engine.shell.settings.default_font = faces[0];
    }
    HeadlessPlatform platform;
    Engine engine{platform};
    std::vector<std::string> faces;
};

TEST_F(FontDialog, HeadlessKeepsTheCurrentFont) {
    // No window was created, so the dialog returns false and the setting keeps faces[0].
    EXPECT_FALSE(run_font_dialog(engine.screen_view));
    EXPECT_EQ(engine.shell.settings.default_font, faces[0]);
}

TEST_F(FontDialog, KeysChooseTheNextFace) {
    ASSERT_TRUE(platform.create_window(WindowSpec{}));
    ASSERT_GE(screen_init(engine.screen_view, 640, 480, 32, 16), 0);
    // The events are queued before the dialog runs and are consumed in order; the expected result
    // is one step past faces[0], confirmed by the last key.
    platform.add_input({{0, key(0x28)}, {0, key(0x28)}, {0, key(0x26)}, {0, key(0x0D)}});
    EXPECT_TRUE(run_font_dialog(engine.screen_view));
    EXPECT_EQ(engine.shell.settings.default_font, faces[1]);
    int w = 0, h = 0;
    const auto& shown = platform.presented_image(w, h);
    EXPECT_EQ(w, 640);
    ASSERT_EQ(shown.size(), size_t(640 * 480));
    // Setting TARV_FONT_DIALOG_PNG to a path saves the presented dialog for inspection.
    if (const char* out = std::getenv("TARV_FONT_DIALOG_PNG"))
        write_png(out, shown.data(), w, h, w, false);

    // A second run that moves and then leaves with 0x1B returns false, and the moved selection is
    // not stored.
    platform.add_input({{0, key(0x28)}, {0, key(0x1B)}});
    EXPECT_FALSE(run_font_dialog(engine.screen_view));
    EXPECT_EQ(engine.shell.settings.default_font, faces[1]);
}

// Under --lang en only the Cancel button's word changes, and it stays
// within the button (90 x 26).
TEST_F(FontDialog, EnglishCancelFitsItsButton) {
    ASSERT_TRUE(platform.create_window(WindowSpec{}));
    ASSERT_GE(screen_init(engine.screen_view, 640, 480, 32, 16), 0);
    int w = 0, h = 0;
    std::vector<uint32_t> shown[2];
    // Opens and closes the dialog once per language and keeps each presented picture for
    // comparison.
    for (int english = 0; english < 2; ++english) {
        engine.shell.english = english == 1;
        platform.add_input({{0, key(0x1B)}});
        EXPECT_FALSE(run_font_dialog(engine.screen_view));
        shown[english] = platform.presented_image(w, h);
    }
    ASSERT_EQ(shown[0].size(), size_t(w) * size_t(h));
    // These bounds grow to cover every pixel that differs between the two pictures; right stays -1
    // if none differ.
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (shown[0][size_t(y * w + x)] == shown[1][size_t(y * w + x)]) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0);  // the word changed
    // right - left < 90 means at most 90 columns changed, matching the button's width; the same
    // check on rows uses 26.
    EXPECT_LT(right - left, 90);
    EXPECT_LT(bottom - top, 26);
}

}  // namespace
}  // namespace tarv
