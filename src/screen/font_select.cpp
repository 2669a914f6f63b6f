#include "screen/font_select.h"

#include "runtime/engine.h"
#include "screen/font_library.h"
#include "screen/text_glyphs.h"

namespace tarv {

namespace {
constexpr size_t kMaxFaces = 1600;
}

std::vector<std::string> installed_face_list(Engine& engine) {
    std::vector<std::string> out;
    for (const std::string& name : font_library(engine).face_names()) {
        if (out.size() >= kMaxFaces) break;
        if (!name.empty() && name[0] == '@') continue;
        out.push_back(name);
    }
    return out;
}

int select_font(Engine& engine, std::string_view name) {
    if (name == engine.text.last_requested_font) return 2;
    engine.text.last_requested_font = std::string(name);
    for (const std::string& face : installed_face_list(engine)) {
        if (face.find(name) != std::string::npos) {
            engine.shell.settings.default_font = face;
            return 1;
        }
    }
    return 0;
}

}  // namespace tarv
