/*
 * Builds once, from every group's binding table, a handler list indexed by command row; rows that
 * no binding reaches, such as the system group's, stay null.
 */
#include "commands/command_table.h"

#include <vector>

#include "vm/command_set.h"

namespace tarv {

std::span<const CommandHandler> command_handlers() {
    // Built on first use from the constant tables, so it is constant too.
    static const std::vector<CommandHandler> by_row = [] {
        std::vector<CommandHandler> rows(command_rows().size(), nullptr);
        for (auto table : {string_commands(), input_commands(), text_commands(), sprite_commands(),
                           frame_commands(), blend_commands(), file_commands(), sound_commands(),
                           movie_commands()}) {
            for (const CommandBinding& b : table) {
                // Bindings whose id has no row are skipped; if two tables bind the same row, the
                // later table in the list wins.
                if (const CommandRow* row = find_command_row(b.id))
                    rows[command_row_index(*row)] = b.handler;
            }
        }
        return rows;
    }();
    return by_row;
}

}  // namespace tarv
