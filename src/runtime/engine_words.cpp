/*
 * Translates the engine's own Japanese texts into English for what the player sees, and decides
 * from --lang and the locale variables whether to do so. A fixed table pairs each Japanese text
 * with its English. english_words first looks for an exact whole-text match among all entries,
 * then scans the text and replaces long, non-label entries wherever they occur. player_words picks
 * between that result and the original. Labels and short entries are therefore replaced only when
 * they are the whole text.
 */
#include "runtime/engine_words.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tarv {
namespace {

// Both strings are UTF-8 literals compared byte for byte with the input, and the English may
// differ in length from the Japanese.
struct Words {
    const char* japanese;
    const char* english;
    bool label = false;  // a dialog's label: replaced only as the whole text
};

// Box titles, dialog texts and the fixed parts of the engine's messages.
constexpr Words kWords[] = {
    {"情報", "Information"},
    {"警告", "Warning"},
    {"致命的なエラー", "Fatal error"},
    {"起動時のエラー", "Start-up error"},
    {"起動時の情報", "Start-up information"},
    {"システムの警告", "System warning"},
    {"ゲームシステムのエラー", "Game system error"},
    {"ゲームシステムの致命的なエラー", "Game system fatal error"},
    {"ゲーム設定", "Game settings"},
    {"ゲームデータの読み込み", "Reading game data"},
    {"セーブデータの保存", "Saving"},
    {"サウンドバッファの作成", "Creating a sound buffer"},
    {"ＷＡＶＥ再生", "WAVE playback"},
    {"soundエラー", "Sound error"},
    {"ジョイスティック(パッド)設定", "Joystick (pad) settings"},
    {"キャンセル", "Cancel"},
    {"%dx%dドット  %dビットカラー", "%dx%d pixels  %d-bit colour", true},
    {"Direct3Dを使用する(推奨)", "Use Direct3D (recommended)", true},
    {"DirectDrawを使用する", "Use DirectDraw", true},
    {"DirectXを使用しない", "Do not use DirectX", true},
    {"MMXを使用する", "Use MMX", true},
    {"ゲーム開始", "Start game", true},
    {"終了する", "Quit", true},
    {"はい: ゲーム開始 (Direct3Dを使用する(推奨))\n", "Yes: start the game (use Direct3D, recommended)\n"},
    {"いいえ: ゲーム開始 (DirectXを使用しない)\n", "No: start the game (without DirectX)\n"},
    {"キャンセル: 終了する", "Cancel: quit"},
    {"起動時に必要なファイルが読めません\nインストールしたフォルダに異常がないか\n"
     "またはＣＤがちゃんと挿入されているか\n確認し直してみてください",
     "A file needed at start-up cannot be read.\nPlease check the installation folder\n"
     "and that the CD is inserted."},
    {"前回正常終了しませんでした\nゲームが安定動作しない場合、DirectXを使わない設定に",
     "The game did not end normally last time.\nIf it does not run stably, try the setting "
     "without DirectX"},
    {"メモリ確保が出来ません", "Out of memory"},
    {"データが化けています", "The data is corrupt"},
    {"ファイル名が異常です", "Bad file name"},
    {"これ以上作成できません", "No more can be created"},
    {"ファイル操作中にエラーが発生しました", "An error occurred during a file operation"},
    {"壊れたデータを読み込もうとしました\n読み込みを中断します",
     "Tried to read broken data.\nReading stopped."},
    {"DirectSound初期化エラー(1)\nサウンドカードが見つかりません",
     "Sound initialisation error (1)\nNo sound card found"},
    {"Oggデータに異常がありました\n(", "The Ogg data is damaged\n("},
    {"スクリーンが作成されていません", "The screen has not been created"},
    {"無効なフレームです", "Invalid frame"},
    {"無効なフレーム番号です", "Invalid frame number"},
    {"破棄されたフレームです", "The frame was released"},
    {"フレーム枚数が最大数を越えました", "Too many frames"},
    {"スプライトが足りません", "Out of sprites"},
    {"スプライトリンクがループしています", "The sprite links form a loop"},
    {"無効なハンドルです", "Invalid handle"},
    {"開いていないファイルのハンドルです", "The handle names no open file"},
    {"書き込みファイルから読みこもうとしました", "Read from a file opened for writing"},
    {"読みこみファイルに書きこもうとしました", "Wrote to a file opened for reading"},
    {"開くことを許されていないファイルです：", "This file may not be opened: "},
    {"フォルダの外を指すファイル名は使えません：", "File names outside the folder are refused: "},
    {"引数が文字列になっていません", "The argument is not a string"},
    {"書き込みデータが文字列でないです", "The data to write is not a string"},
    {"パラメータがありません", "A parameter is missing"},
    {"パラメータがたりません", "Too few parameters"},
    {"パラメータが変です", "Bad parameter"},
    {"変数がありません", "No such variable"},
    {"除数が０です", "Division by zero"},
    {"飛び先がありません", "No jump target"},
    {"コールスタックダンプ\n", "Call stack dump\n"},
    {"場所：", "Place: "},
    {"症状：", "Symptom: "},
    {"を終了します", " will end"},
    {"ゲームを停止します", "The game stops"},
};

// Shorter texts (titles, single words) are replaced only when they are the
// whole text, so that the game's own words are left alone.
constexpr size_t kMinFragment = 15;  // five Japanese characters

}  // namespace

// Only "en" and "system" can give English; "ja", an empty value or anything else gives false. For
// "system", the first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty decides alone.
// With LC_ALL unset, LC_MESSAGES="C" and LANG="ja_JP.UTF-8", LC_MESSAGES wins and the answer is
// English. With none of them set, the answer is also English.
bool english_words_wanted(std::string_view lang) {
    if (lang == "en") return true;
    if (lang != "system") return false;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return std::string_view(value).substr(0, 2) != "ja";
    }
    return true;
}

std::string english_words(std::string_view utf8) {
    // Built once, on the first call, ordered by the Japanese text's byte length, longest first;
    // stable_sort keeps the table's order among entries of equal length.
    static const std::vector<Words> sorted = [] {
        std::vector<Words> w(std::begin(kWords), std::end(kWords));
        std::stable_sort(w.begin(), w.end(), [](const Words& a, const Words& b) {
            return std::string_view(a.japanese).size() > std::string_view(b.japanese).size();
        });
        return w;
    }();
    // This whole-text pass checks every entry, labels and short titles included.
    for (const Words& w : sorted) {
        if (utf8 == w.japanese) return w.english;
    }
    std::string out;
    // At each byte position the longest fitting entry wins. "致命的なエラー" is 21 bytes, so it is
    // replaced inside a longer text, while "情報" at 6 bytes is left there.
    for (size_t i = 0; i < utf8.size();) {
        bool replaced = false;
        for (const Words& w : sorted) {
            const std::string_view j = w.japanese;
            if (!w.label && j.size() >= kMinFragment && utf8.substr(i, j.size()) == j) {
                out += w.english;
                i += j.size();
                replaced = true;
                break;
            }
        }
        // Copying one unmatched byte at a time cannot start a match inside a character. Every
        // entry begins with an ASCII or lead byte, and neither ever equals a UTF-8 continuation
        // byte.
        if (!replaced) out += utf8[i++];
    }
    return out;
}

std::string player_words(bool english, std::string_view utf8) {
    return english ? english_words(utf8) : std::string(utf8);
}

}  // namespace tarv
