// The font dialog: a modal list of the installed faces drawn over the game
// picture, with a sample line in the selected face. OK makes the selected
// face the current font; Cancel (or Escape, or the close box) keeps it.
// Without a window (headless runs) the dialog is confirmed as it stands and
// the current font stays.
#pragma once

#include <string>
#include <vector>

namespace tarv {

struct ScreenView;

// Runs the dialog; true when a face was chosen with OK.
bool run_font_dialog(const ScreenView& view);

}  // namespace tarv
