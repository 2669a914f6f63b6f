#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "common/file_io.h"
#include "common/sjis.h"
#include "common/text_encoding.h"
#include "runtime/settings.h"

namespace tarv {

namespace {

constexpr int kSettingsVersion = 4;

// Reads lines the way a 256-byte line buffer does: at most 255 bytes, the
// line end kept when it fits.
class LineReader {
  public:
    explicit LineReader(std::string_view bytes) : bytes_(bytes) {}
    std::optional<std::string_view> next() {
        if (pos_ >= bytes_.size()) return std::nullopt;
        size_t n = 0;
        while (pos_ + n < bytes_.size() && n < 255) {
            if (bytes_[pos_ + n++] == '\n') break;
        }
        std::string_view line = bytes_.substr(pos_, n);
        pos_ += n;
        return line;
    }

  private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// The digit at the start of a line, or nothing when the line has none.
std::optional<int> digit_of(std::optional<std::string_view> line) {
    if (!line || line->empty()) return std::nullopt;
    const char c = (*line)[0];
    if (c < '0' || c > '9') return std::nullopt;
    return c - '0';
}

std::string line_with(int value, const char* utf8_label) {
    char num[16];
    std::snprintf(num, sizeof num, "%1d", value);
    return std::string(num) + sjis(utf8_label) + "\n";
}

}  // namespace

std::filesystem::path settings_file_path(const ShellState& shell) {
    return shell.user_folder / (utf8_from_game(shell.identity.encoding, shell.identity.game_title) + ".cfg");
}

void parse_settings(std::string_view bytes, Settings& s) {
    LineReader lines(bytes);
    auto first = lines.next();
    if (!first) return;
    if (!first->empty() && (*first)[0] == '!') {
        s.cfg_state = 2;
        return;
    }
    auto version_line = lines.next();
    if (!version_line || version_line->size() < 3) return;
    int version = 0;
    for (int i = 0; i < 3; ++i) {
        const char c = (*version_line)[i];
        if (c < '0' || c > '9') return;
        version = version * 10 + (c - '0');
    }
    if (version != kSettingsVersion) return;

    // Lines 3 to 9 each start with a digit; a file cut short or holding
    // something else there is not a valid settings file (values read so far
    // stay, cfg_state stays 0).
    auto dx = digit_of(lines.next());
    if (!dx) return;
    if (s.inst_mode == -1) {
        if (*dx == 0) {
            s.dx_mode = 0;
        } else if (*dx == 1) {
            s.dx_mode = 1;
            s.d3d_flag = 0;
        } else if (*dx == 2) {
            s.dx_mode = 1;
            s.d3d_flag = 1;
        } else {
            s.dx_mode = *dx;
        }
    }
    auto joy = digit_of(lines.next());
    if (!joy) return;
    s.joystick_mode = *joy - 1 == 1 ? -1 : *joy - 1;
    auto midi = digit_of(lines.next());
    if (!midi) return;
    s.midi_enable = *midi;
    if (!digit_of(lines.next()) || !digit_of(lines.next())) return;  // PCM, DirectSound
    auto window = digit_of(lines.next());
    if (!window) return;
    s.window_mode_cfg = *window;
    if (!digit_of(lines.next())) return;  // vsync
    if (auto font = lines.next(); font && !font->empty()) {
        // The font line is written without a line end; one added by hand is
        // not part of the face name.
        std::string_view f = *font;
        while (!f.empty() && (f.back() == '\n' || f.back() == '\r')) f.remove_suffix(1);
        if (!f.empty()) s.default_font.assign(f.substr(0, 256));
    }
    s.cfg_state = 1;
}

void read_settings_file(ShellState& shell) {
    std::ifstream in(settings_file_path(shell), std::ios::binary);
    if (!in) return;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    parse_settings(bytes, shell.settings);
}

std::string settings_file_bytes(const Settings& s) {
    std::string out = sjis("# 残念ですが、正常終了しました") + "\n";
    char version[16];
    std::snprintf(version, sizeof version, "%03d", kSettingsVersion);
    out += version + sjis("...環境ファイルバージョン") + "\n";
    out +=
        line_with(s.dx_mode + (s.dx_mode != 0 && s.d3d_flag != 0 ? 1 : 0), "...DirectX 使用フラグ");
    out += line_with(s.joystick_mode + 1, "...ジョイスティック");
    out += line_with(s.midi_enable, "...MIDIスイッチ");
    out += line_with(0, "...PCM音源スイッチ");
    out += line_with(s.sound_state + 1, "...DirectSoundスイッチ");
    out += line_with(s.window_mode, "...ウィンドウモード");
    out += line_with(0, "...ＶＳＹＮＣに同期");
    out += s.default_font;
    return out;
}

std::string run_marker_bytes() {
    return sjis("! 実行中です（実行中で無いなら、異常終了です）") + "\n";
}

bool write_file_replacing(const std::filesystem::path& target, std::string_view bytes) {
    // The folder is never created here: the run marker and the settings of a
    // running game wait for the user folder, which a save or the normal end
    // (keep_settings_at_end) creates.
    std::error_code ec;
    if (!std::filesystem::is_directory(target.parent_path(), ec)) return false;
    return write_file_atomic(target, bytes);
}

bool write_settings_file(ShellState& shell) {
    if (shell.user_folder.empty()) return false;
    return write_file_replacing(settings_file_path(shell), settings_file_bytes(shell.settings));
}

bool keep_settings_at_end(ShellState& shell) {
    if (shell.user_folder.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(shell.user_folder, ec);
    return write_settings_file(shell);
}

bool write_run_marker(ShellState& shell) {
    if (shell.user_folder.empty()) return false;
    return write_file_replacing(settings_file_path(shell), run_marker_bytes());
}

}  // namespace tarv
