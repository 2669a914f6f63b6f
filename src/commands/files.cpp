// Command group 1024-1035: script files (opened whole into a buffer, saved
// whole at close, in the install folder or the user folder), reading and
// writing bytes and whole arrays, file dates, game data read into a string,
// the data-folder search and opening documents with the desktop.
//
// Scripts hold a file as a handle number looked up in FilesState; a number
// that names no open file is reported and never used. Names are joined under
// their folder and may not leave it.
#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "commands/array_record_values.h"
#include "commands/command_table.h"
#include "common/error_log.h"
#include "common/sjis.h"
#include "common/trace.h"
#include "runtime/engine.h"
#include "files/array_record.h"
#include "files/patch_folders.h"
#include "files/script_file_name.h"
#include "runtime/diagnostics.h"
#include "runtime/error_log.h"
#include "runtime/game_data.h"
#include "runtime/settings.h"
#include "vm/args.h"
#include "vm/command_args.h"
#include "vm/value.h"
#include "vm/var_store.h"
#include "vm/variables.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kNoFile = -1;

// --- folders and names -------------------------------------------------------

fs::path install_folder(const Engine& e) {
    const fs::path& inst = e.shell.settings.install_folder;
    return inst.empty() ? e.files.game_folder : inst;
}

// The file `name` names under `folder`, or none after logging the refusal
// and telling standard error what the script gets instead (`outcome`).
std::optional<fs::path> file_under(Engine& e, const fs::path& folder, std::string_view name,
                                   const char* place, const char* outcome) {
    auto path = script_file_path(e.files.resolver, folder, name);
    if (!path) {
        write_error_log(e.error_log, place,
                        sjis("フォルダの外を指すファイル名は使えません：") + std::string(name));
        report_file(e, "refused the file name", name,
                    std::string("it leads out of its folder; ") + outcome);
    }
    return path;
}

// The text of value argument k; none (after the machine's warning) for a
// value that is not a string.
std::optional<std::string> name_arg(Engine& e, CommandArgs& a, int k) {
    const auto text = value_text(e.vm, a.value(k));
    if (!text) return std::nullopt;
    return std::string(*text);
}

// The open file of a handle. -1 (no file) gives none silently; any other
// number that names no open file is reported first.
OpenFile* handle_arg(Engine& e, ScriptContext& ctx, int32_t handle, const char* place) {
    if (handle == kNoFile) return nullptr;
    OpenFile* file = find_open_file(e.files, handle);
    if (!file) script_error(e.vm, ctx, sjis("開いていないファイルのハンドルです"), place);
    return file;
}

// --- fopen ----------------------------------------------------------------------

// Creates the missing folders above `file`. Failures show later, when the
// file itself cannot be written.
void create_parent_folders(Engine& e, const fs::path& file) {
    std::error_code ec;
    const fs::path parent = file.parent_path();
    if (parent.empty() || fs::is_directory(parent, ec)) return;
    fs::create_directories(parent, ec);
    e.files.resolver.invalidate();
}

// The encoded file was refused as damaged: the player is told, nothing loads.
void report_damaged(Engine& e, DecodeStatus status) {
    if (status == DecodeStatus::corrupt || status == DecodeStatus::too_large) {
        show_message(e, sjis("データが化けています"), sjis("ゲームデータの読み込み"));
    }
}

// Modes 0-7: a handle, or -1 when a file to read cannot be loaded.
int32_t open_file(Engine& e, const std::string& name, int32_t mode) {
    const fs::path folder = mode < 4 ? install_folder(e) : e.shell.user_folder;
    const auto path =
        file_under(e, folder, name, "fopen",
                   is_write_mode(FileMode(mode & 3)) ? "nothing is written" : "nothing is read");
    if (!path) return kNoFile;
    OpenFile file;
    file.path = *path;
    file.mode = FileMode(mode & 3);
    // Plain game files read from the install folder may come from a patch
    // folder; saves (encoded files, the user folder) never do.
    if (mode == 0) {
        if (const auto name_in_folder = contained_file_name(name)) {
            if (auto patch = find_patch_file(e.files, *name_in_folder)) file.path = *patch;
        }
    }
    if (mode == 5 || mode == 7) create_parent_folders(e, file.path);
    if (file.mode == FileMode::read_plain && !load_plain(file.buffer, file.path)) return kNoFile;
    if (file.mode == FileMode::read_encoded) {
        DecodeStatus status = DecodeStatus::ok;
        if (!load_encoded(file.buffer, file.path, &status)) {
            report_damaged(e, status);
            return kNoFile;
        }
    }
    return add_open_file(e.files, std::move(file));
}

// Arguments: name, mode.
void cmd_fopen(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const int32_t mode = a.integer(1);
    if (mode < -3 || mode > 7) {
        script_fatal(e.vm, ctx, sjis("モード指定が変です"), "fopen");
        push_int(e.vm, ctx, kNoFile);
        return;
    }
    if (mode == -3) {
        std::string text = script_path_text(e.shell.user_folder);
        if (text.empty() || text.back() != '\\') text += '\\';
        push_string(e.vm, ctx, text);
        return;
    }
    const auto name = name_arg(e, a, 0);
    if (mode == -2) {
        std::error_code ec;
        const auto path =
            name ? file_under(e, e.shell.user_folder, *name, "fopen", "answered 0") : std::nullopt;
        push_int(e.vm, ctx, path && fs::exists(*path, ec) ? 1 : 0);
    } else if (mode == -1) {
        push_int(e.vm, ctx, name && game_data_exists(e, *name) ? 1 : 0);
    } else {
        push_int(e.vm, ctx, name ? open_file(e, *name, mode) : kNoFile);
    }
}

// --- fclose ----------------------------------------------------------------------

std::string with_name(const char* utf8_format_head, const fs::path& path,
                      const char* utf8_format_tail) {
    return sjis(utf8_format_head) + script_path_text(path) + sjis(utf8_format_tail);
}

void save_plain_file(Engine& e, const OpenFile& file) {
    if (save_plain(file.buffer, file.path) == SaveStatus::ok) return;
    show_box(e, BoxIcon::warning, BoxButtons::ok, "error on writefile",
             with_name("ファイル『", file.path, "』のセーブに失敗しました"));
}

void save_encoded_file(Engine& e, const OpenFile& file) {
    const SaveStatus status = save_encoded(file.buffer, file.path);
    if (status == SaveStatus::ok || e.files.save_failure_reported) return;
    const char* causes =
        status == SaveStatus::not_created
            ? "』のセーブに失敗しました\n"
              "\t１）ファイルが書き込み禁止属性になっている\n"
              "\t２）ドライブが書き込み禁止設定になっている（リムーバブルメディアなど）\n"
              "\t３）インストールフォルダに障害がある（ＣＤのインストーラでチェックしてください）\n"
              "といった原因が考えられます"
            : "』のセーブに失敗しました\n"
              "\t１）ドライブの空き容量が不足している\n"
              "\t２）ファイルが書き込み禁止属性になっている\n"
              "\t３）ドライブが書き込み禁止設定になっている（リムーバブルメディアなど）\n"
              "\t４）インストールフォルダに障害がある（ＣＤのインストーラでチェックしてください）\n"
              "といった原因が考えられます";
    show_message(e, with_name("ファイル『", file.path, causes), sjis("セーブデータの保存"));
    e.files.save_failure_reported = true;
}

void cmd_fclose(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const int32_t handle = a.integer(0);
    OpenFile* file = handle_arg(e, ctx, handle, "fclose");
    if (!file) return;
    if (file->mode == FileMode::write_plain) save_plain_file(e, *file);
    if (file->mode == FileMode::write_encoded) save_encoded_file(e, *file);
    if (is_write_mode(file->mode)) e.files.resolver.invalidate();
    e.files.open_files.erase(handle);
}

// --- bytes ----------------------------------------------------------------------

// Arguments: handle, target, count.
void cmd_fread(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    OpenFile* file = handle_arg(e, ctx, a.integer(0), "fread");
    if (!file) return;
    if (is_write_mode(file->mode)) {
        script_fatal(e.vm, ctx, sjis("書き込みファイルから読みこもうとしました"), "fread");
        return;
    }
    const SlotLoc& target = a.slot(1);
    if (!target) {
        script_fatal(e.vm, ctx, sjis("代入先が変数になっていません"), "fread");
        return;
    }
    // Never more than the buffer still holds, whatever the count asks.
    const SaveBuffer& b = file->buffer;
    const int64_t left = b.pos >= 0 && b.pos < b.size ? b.size - b.pos : 0;
    const int64_t want = std::clamp<int64_t>(a.integer(2), 0, left);
    std::string bytes(size_t(want), '\0');
    const int64_t n = read_bytes(file->buffer, want, reinterpret_cast<uint8_t*>(bytes.data()));
    bytes.resize(size_t(std::max<int64_t>(n, 0)));
    Value* v = make_string(e.vm, bytes);
    if (!v) return;
    pool_release(e.vm, *target.slot);
    *target.slot = v;
}

// Arguments: handle, source, count.
void cmd_fwrite(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    OpenFile* file = handle_arg(e, ctx, a.integer(0), "fwrite");
    if (!file) return;
    if (!is_write_mode(file->mode)) {
        script_fatal(e.vm, ctx, sjis("読みこみファイルに書きこもうとしました"), "fwrite");
        return;
    }
    const SlotLoc& source = a.slot(1);
    const Value* v = source ? *source.slot : nullptr;
    if (!v || v->type != VT_STRING) {
        script_fatal(e.vm, ctx, sjis("書き込みデータが文字列でないです"), "fwrite");
        return;
    }
    // The string's size counts its terminating zero, which is written too
    // when the count reaches it.
    std::string bytes = e.vm.pool.text(v);
    bytes.push_back('\0');
    const int64_t count = std::clamp<int64_t>(a.integer(2), 0, int64_t(bytes.size()));
    write_bytes(file->buffer, reinterpret_cast<const uint8_t*>(bytes.data()), count);
}

// --- arrays ----------------------------------------------------------------------

// Arguments: handle, array.
void cmd_fload(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const int32_t handle = a.integer(0);
    OpenFile* file = handle < 0 ? nullptr : find_open_file(e.files, handle);
    if (!file) {
        script_error(e.vm, ctx, sjis("無効なハンドルです"), "fload");
        return;
    }
    VarBody& body = *a.body(1);
    empty_body(e.vm, body);
    ArrayRecord record;
    if (read_array_record(file->buffer, record, e.vm.pool.capacity()) != RecordStatus::ok) {
        script_error(e.vm, ctx, sjis("壊れたデータを読み込もうとしました\n読み込みを中断します"),
                     "fload");
        return;
    }
    fill_body_from_record(e.vm, body, record);
}

void cmd_fsave(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    OpenFile* file = handle_arg(e, ctx, a.integer(0), "fsave");
    if (!file) return;
    write_array_record(file->buffer, record_of_body(e.vm, *a.body(1)));
}

// --- dates ----------------------------------------------------------------------

// The local date and time of a clock reading as the eight fields of fdate.
std::optional<std::array<int32_t, 8>> date_fields(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(t);
    std::tm tm{};
    if (!localtime_r(&seconds, &tm)) return std::nullopt;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    return std::array<int32_t, 8>{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                                  tm.tm_hour,        tm.tm_min,     tm.tm_sec,  int32_t(ms)};
}

// The last-write time of an open file's file on disk; none when it cannot
// be opened for reading (a file opened for writing exists only after close).
std::optional<std::chrono::system_clock::time_point> written_at(const OpenFile& file) {
    std::ifstream probe(file.path, std::ios::binary);
    if (!probe) return std::nullopt;
    // The file system's own stamp, read as system time (not every C++
    // library converts its file clock to the system clock).
    struct stat st;
    if (::stat(file.path.c_str(), &st) != 0) return std::nullopt;
    const auto since_epoch =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

// Arguments: handle (0: the current time), field.
void cmd_fdate(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const int32_t handle = a.integer(0), field = a.integer(1);
    std::optional<std::chrono::system_clock::time_point> when;
    if (handle == 0) {
        when = std::chrono::system_clock::now();
    } else if (const OpenFile* file = handle_arg(e, ctx, handle, "fdate")) {
        when = written_at(*file);
    }
    const auto fields = when ? date_fields(*when) : std::nullopt;
    push_int(e.vm, ctx, fields && field >= 0 && field < 8 ? (*fields)[size_t(field)] : -1);
}

// --- game data, the data-folder search, the desktop --------------------------------------

void cmd_cdsearch(Engine& e, ScriptContext& ctx, CommandArgs&) {
    push_int(e.vm, ctx, search_cd_data_folder(e.files, e.shell) ? 1 : 0);
}

void cmd_fnop(Engine&, ScriptContext&, CommandArgs&) {}

bool starts_with_folded(std::string_view text, std::string_view head) {
    if (text.size() < head.size()) return false;
    for (size_t i = 0; i < head.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != head[i]) return false;
    }
    return true;
}

// What the desktop may open for a script: a web or mail address as it is,
// or an existing file inside the game folder or the user folder (a relative
// name, tried in that order). Nothing else.
std::optional<std::string> desktop_target(Engine& e, const std::string& file) {
    if (starts_with_folded(file, "http://") || starts_with_folded(file, "https://") ||
        starts_with_folded(file, "mailto:")) {
        return utf8_from_sjis(file);
    }
    const auto name = contained_file_name(file);
    if (!name) return std::nullopt;
    for (const fs::path& folder : {install_folder(e), e.shell.user_folder}) {
        if (folder.empty()) continue;
        std::error_code ec;
        if (auto path = e.files.resolver.resolve(folder, *name))
            return fs::absolute(*path, ec).string();
    }
    return std::nullopt;
}

// Arguments: file, working folder.
void cmd_shellexec(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    if (a.type(0) != VT_STRING || a.type(1) != VT_STRING) {
        script_fatal(e.vm, ctx,
                     sjis("引数が文字列になっていません。あるいは足りません（２個必要です）"),
                     "shellexec");
        return;
    }
    const std::string file(string_text(e.vm, a.value(0)));
    const std::string dir(string_text(e.vm, a.value(1)));
    e.trace.shell(utf8_from_sjis(file), utf8_from_sjis(dir));
    const auto target = desktop_target(e, file);
    if (!target) {
        write_error_log(e.error_log, "shellexec",
                        sjis("開くことを許されていないファイルです：") + file);
        report_file(e, "refused to open", file,
                    "only web and mail addresses and files in the game or user folder open");
        return;
    }
    // Headless runs only record the request.
    if (e.shell.options.headless) return;
    e.platform.shell_open(*target);
}

// Argument: name.
void cmd_fdata(Engine& e, ScriptContext& ctx, CommandArgs& a) {
    const auto name = name_arg(e, a, 0);
    std::vector<uint8_t> bytes;
    const int64_t n = name ? read_game_data(e, *name, bytes) : 0;
    if (n <= 0) {
        push_int(e.vm, ctx, 0);
        return;
    }
    push_string(e.vm, ctx,
                std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                 size_t(std::min<int64_t>(n, int64_t(bytes.size())))));
}

constexpr CommandBinding kFileCommands[] = {
    {1024, cmd_fopen}, {1025, cmd_fclose},    {1026, cmd_fread}, {1027, cmd_fwrite},
    {1028, cmd_fload}, {1029, cmd_fsave},     {1030, cmd_fdate}, {1031, cmd_cdsearch},
    {1033, cmd_fnop},  {1034, cmd_shellexec}, {1035, cmd_fdata},
};

}  // namespace

std::span<const CommandBinding> file_commands() {
    return kFileCommands;
}

}  // namespace tarv
