// The screen's only way out to the window around it: the message pump, the
// title, message boxes, reports of files a command could not use, the
// language of the engine's own words, and the few settings the screen reads
// and keeps (the current font, the window mode). The program implements it
// over its window and settings; the screen never calls the layer above any
// other way.
#pragma once

#include <string>
#include <string_view>

#include "common/script_place.h"

namespace tarv {

class ScreenServices {
  public:
    virtual ~ScreenServices() = default;

    // Drains the waiting window messages once.
    virtual void pump_messages() = 0;
    // The main window's title from Shift_JIS bytes.
    virtual void set_title(std::string_view sjis_title) = 0;
    // A modal error box (texts are Shift_JIS bytes), also logged.
    virtual void show_message(std::string_view text, std::string_view title) = 0;
    // A file a command could not use, told at the place the script asked
    // for it: what went wrong, the file (Shift_JIS) and why (may be empty).
    virtual void report_file(const ScriptPlace& place, std::string_view problem,
                             std::string_view file_sjis, std::string_view detail) = 0;
    // The face name of the current font (Shift_JIS), kept with the settings.
    virtual std::string& current_font() = 0;
    // The window mode kept with the settings: the one the first scrinit
    // starts in, and the one the game was left in.
    virtual bool fullscreen_setting() = 0;
    virtual void keep_fullscreen_setting(bool fullscreen) = 0;
    // Whether the scripts want the mouse cursor shown.
    virtual bool cursor_visible() = 0;
    // A text of the engine's own dialogs (UTF-8) in the player's language:
    // as it is, or in English under --lang en.
    virtual std::string player_words(std::string_view utf8) = 0;
};

}  // namespace tarv
