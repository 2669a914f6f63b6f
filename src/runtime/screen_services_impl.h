// The screen's services in the program: the window's message pump, title
// and boxes, the diagnostics for files, the engine's words and the settings
// record, all over one Engine.
#pragma once

#include "screen/screen_services.h"

namespace tarv {

struct Engine;

class EngineScreenServices final : public ScreenServices {
  public:
    explicit EngineScreenServices(Engine& engine) : engine_(engine) {}

    void pump_messages() override;
    void set_title(std::string_view sjis_title) override;
    void show_message(std::string_view text, std::string_view title) override;
    void report_file(const ScriptPlace& place, std::string_view problem, std::string_view file_sjis,
                     std::string_view detail) override;
    std::string& current_font() override;
    bool fullscreen_setting() override;
    void keep_fullscreen_setting(bool fullscreen) override;
    bool cursor_visible() override;
    std::string player_words(std::string_view utf8) override;

  private:
    Engine& engine_;
};

}  // namespace tarv
