// The game's identity strings ("gamestr.txt"), the settings file with its
// run marker, the install information (the registry file), the DirectX
// check, the CD data-folder search and the start-up settings dialog.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/text_encoding.h"
#include "runtime/shell_state.h"

namespace tarv {

struct FilesState;

// "gamestr.txt": up to four lines, each cut at its first byte 0x00-0x20 and
// at 255 bytes, replace the identity strings in order. Lines the file does
// not have keep their defaults.
void parse_identity_strings(std::string_view bytes, IdentityStrings& ids);
// A gamestr.txt with a line "encoding=utf-8" after its four identity lines
// marks a game whose strings are UTF-8.
TextEncoding identity_encoding(std::string_view bytes);
// The bytes of gamestr.txt in the game's encoding. For a Shift_JIS game a
// file in UTF-8 (with a byte-order mark, or valid UTF-8 with non-ASCII text)
// is converted and anything else taken as Shift_JIS already; a UTF-8 game
// only loses the byte-order mark.
std::string identity_file_text(std::string_view bytes,
                               TextEncoding encoding = TextEncoding::shift_jis);
// Reads the identity strings; returns the game's encoding (`encoding`, or
// UTF-8 when the file says so).
TextEncoding read_identity_strings(const std::filesystem::path& file, IdentityStrings& ids,
                                   TextEncoding encoding);

// The settings file "<user folder>/<game title>.cfg".
std::filesystem::path settings_file_path(const ShellState& shell);
// Applies settings-file bytes to the record (sets cfg_state).
void parse_settings(std::string_view bytes, Settings& settings);
void read_settings_file(ShellState& shell);
// The exact bytes of a complete settings file.
std::string settings_file_bytes(const Settings& settings);
// The run marker line.
std::string run_marker_bytes();
// Both replace the file as a whole; false (silently) when it cannot be written,
// for example while the user folder does not exist yet.
bool write_settings_file(ShellState& shell);
bool write_run_marker(ShellState& shell);
// At a normal end: creates the user folder when it is missing, then writes
// the settings file, so the settings are kept even by games that never save.
bool keep_settings_at_end(ShellState& shell);

// The registry replacement "<config dir>/<registry name>.reg": Name=Value
// lines, names compared case-insensitively. False when the file is absent.
bool parse_install_info(std::string_view bytes, Settings& settings);
bool read_install_info(ShellState& shell);

// No DirectX here: every back-end is available, as with version 9.0c.
void check_directx_version(Settings& settings);

// Looks for "<cd folder name>/<marker file>" under the removable-media
// folders and the game folder's "cd" folder; sets the data-folder prefix.
bool search_cd_data_folder(FilesState& files, const ShellState& shell);

// Writes `bytes` to a temporary file beside `target`, flushes it and renames
// it over the target. False when any step fails (the target is untouched).
bool write_file_replacing(const std::filesystem::path& target, std::string_view bytes);

}  // namespace tarv
