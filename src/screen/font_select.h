// Choosing the text font by name: the installed-face list that scripts
// search, and select_font, used by the autofontsel command and at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarv {

class Platform;
struct ScreenView;
struct TextState;

// Shift_JIS names of the installed faces (vertical "@" faces left out), at
// most 1600 of them.
std::vector<std::string> installed_face_list(TextState& text, Platform& platform);

// 2 when `name` equals the last requested name (nothing changes); else it
// becomes the last requested name and the first installed face whose name
// contains it becomes the current font: 1, or 0 when none does.
int select_font(const ScreenView& view, std::string_view name);

}  // namespace tarv
