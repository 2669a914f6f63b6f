/*
 * Runs the files layer's reader and existence check against the engine's files and error log,
 * adding an out-of-memory box and, for other failed reads, the unreadable-file report.
 */
#include "runtime/game_data.h"

#include "common/sjis.h"
#include "runtime/engine.h"
#include "files/data_file.h"
#include "runtime/diagnostics.h"
#include "runtime/error_log.h"

namespace tarv {

int64_t read_game_data(Engine& engine, std::string_view path, std::vector<uint8_t>& out) {
    bool out_of_memory = false;
    int64_t n = read_data_file(engine.files, engine.error_log, path, out, &out_of_memory);
    if (out_of_memory) show_message(engine, sjis("メモリ確保が出来ません"), sjis("致命的なエラー"));
    // A read of zero bytes also counts as unreadable, unless memory ran out.
    if (n <= 0 && !out_of_memory) report_unreadable_data_file(engine, path);
    return n;
}

bool game_data_exists(Engine& engine, std::string_view path) {
    return data_file_exists(engine.files, engine.error_log, path);
}

}  // namespace tarv
