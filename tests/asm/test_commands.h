// A small fixed command table for the assembler tests, so that they do not
// depend on the engine's: the names of `rows`, looked up both ways (the
// first row with a name gives its id).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "asm/assembler.h"

namespace tarv {

using CommandNameRow = std::pair<int32_t, const char*>;

// `rows` must outlive the returned names (a static table).
inline CommandNames command_names_from(std::span<const CommandNameRow> rows) {
    CommandNames names;
    names.id_of = [rows](std::string_view name) -> std::optional<int32_t> {
        for (auto& [id, n] : rows) {
            if (name == n) return id;
        }
        return std::nullopt;
    };
    names.name_of = [rows](int32_t id) -> const char* {
        for (auto& [i, n] : rows) {
            if (i == id) return n;
        }
        return nullptr;
    };
    return names;
}

}  // namespace tarv
