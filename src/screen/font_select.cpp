/*
 * Lists the installed faces, skipping names that start with '@' and stopping at kMaxFaces, and
 * sets the current font to the first face whose name contains the requested text. The last
 * requested name is remembered, so repeating the same request returns early.
 */
#include "screen/font_select.h"

#include "screen/font_library.h"
#include "screen/screen_services.h"
#include "screen/screen_view.h"
#include "screen/text_glyphs.h"
#include "screen/text_state.h"

namespace tarv {

namespace {
constexpr size_t kMaxFaces = 1600;
}

std::vector<std::string> installed_face_list(TextState& text, Platform& platform) {
    std::vector<std::string> out;
    for (const std::string& name : font_library(text, platform).face_names()) {
        if (out.size() >= kMaxFaces) break;
        if (!name.empty() && name[0] == '@') continue;
        out.push_back(name);
    }
    return out;
}

int select_font(const ScreenView& view, std::string_view name) {
    if (name == view.text.last_requested_font) return 2;
    // The name is stored even when no face matches, so asking again for a name that failed returns
    // 2 without searching.
    view.text.last_requested_font = std::string(name);
    for (const std::string& face : installed_face_list(view.text, view.platform)) {
        if (face.find(name) != std::string::npos) {
            view.services.current_font() = face;
            return 1;
        }
    }
    return 0;
}

}  // namespace tarv
