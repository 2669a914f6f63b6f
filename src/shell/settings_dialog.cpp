// The start-up settings dialog "ゲーム設定". In a window it is a three-way
// box: Direct3D (the gpu back-end), no DirectX (the software back-end), or
// quit. A headless run confirms the settings as they stand.
#include <cstdio>

#include "common/sjis.h"
#include "engine.h"
#include "shell/settings.h"

namespace tarv {

namespace {

// The Direct3D choice needs DirectX 9.0c from revision 903 on.
bool direct3d_available(const Settings& s) {
    if (s.dx_version < 0x40009) return false;
    return !(s.dx_version == 0x40009 && s.dx_revision < 903);
}

}  // namespace

bool settings_dialog(Engine& engine) {
    Settings& s = engine.shell.settings;
    const bool recent = s.dx_version == 0 || s.dx_version >= 0x40007;
    if (recent && s.dx_version != 0 && !direct3d_available(s)) s.d3d_flag = 0;
    if (!recent) s.dx_mode = -1;

    if (engine.platform.virtual_clock()) {
        engine.trace.event("dialog",
                           "\"name\":" + json_quote("ゲーム設定") + ",\"answer\":\"start\"");
        return true;
    }

    const char* current = s.dx_mode == 0  ? "DirectXを使用しない"
                          : s.dx_mode < 0 ? "DirectXは使用できません"
                          : s.d3d_flag    ? "Direct3Dを使用する(推奨)"
                                          : "DirectDrawを使用する";
    const std::string format = sjis("%dx%dドット  %dビットカラー  DirectX %d(%8x:%8x)\n");
    char head[192];
    std::snprintf(head, sizeof head, format.c_str(), 640, 480, engine.shell.desktop_depth,
                  int(s.dx_version & 0xFFFF), s.dx_version, s.dx_revision);
    std::string text = head + sjis(std::string("現在の設定: ") + current + "\n" +
                                   (engine.shell.cpu.simd_flag ? "MMXを使用する\n" : "") +
                                   "\nはい: ゲーム開始 (Direct3Dを使用する(推奨))\n"
                                   "いいえ: ゲーム開始 (DirectXを使用しない)\n"
                                   "キャンセル: 終了する");
    const BoxButtons buttons = s.dx_mode >= 0 && recent && direct3d_available(s)
                                   ? BoxButtons::yes_no_cancel
                                   : BoxButtons::ok_cancel;
    const BoxAnswer answer = show_box(engine, BoxIcon::question, buttons, sjis("ゲーム設定"), text);
    switch (answer) {
        case BoxAnswer::yes:
            s.dx_mode = 1;
            s.d3d_flag = 1;
            return true;
        case BoxAnswer::no:
            s.dx_mode = 0;
            return true;
        case BoxAnswer::ok:
            return true;  // the settings as they stand
        case BoxAnswer::cancel:
            return false;
    }
    return false;
}

}  // namespace tarv
