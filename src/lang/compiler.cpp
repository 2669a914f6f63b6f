/*
 * Drives one compile. Every path is parsed into a single program block through a shared parse
 * state, which then goes to the emitter. Parser and emitter errors come back together, sorted by
 * source position. File names and texts are returned in every case so that format_errors can quote
 * source lines. The image, line rows, labels and variable names are filled in only when there are
 * no errors. compile_text wraps compile with a loader that answers for its one name only, and
 * format_errors renders each diagnostic with its line and a caret.
 */
#include "lang/compiler.h"

#include <algorithm>

#include "lang/emitter.h"

namespace tarv::lang {

CompileResult compile(const std::vector<std::string>& paths, const SourceLoader& load,
                      const CompileOptions& options) {
    ParseState state;
    state.load = load;
    state.utf8_strings = options.utf8_strings;
    Block program;
    for (const std::string& p : paths) parse_file(state, p, program);
    // The layout's errors too, in the same run; after errors in the source
    // a label may be missing only because its statement was not read.
    const size_t parse_errors = state.errors.size();
    // Emission runs even after parse errors, so layout errors are reported in the same run.
    EmitResult emitted = emit_program(program, state);
    // Unknown-label errors are dropped only when the parser failed, because the label's statement
    // may simply not have been read. Example: a syntax error on the line "done:" would otherwise
    // also yield "unknown label" for every "goto done".
    if (parse_errors > 0) {
        std::erase_if(state.errors, [](const Diagnostic& d) {
            return d.text.starts_with("unknown label");
        });
    }

    CompileResult r;
    r.errors = std::move(state.errors);
    // A stable sort keeps errors at the same position in the order they were found.
    std::stable_sort(r.errors.begin(), r.errors.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return std::tie(a.pos.file, a.pos.line, a.pos.column) <
               std::tie(b.pos.file, b.pos.line, b.pos.column);
    });
    r.files = state.files;
    r.texts = std::move(state.texts);
    // On failure the image stays empty and the line table stays unfilled.
    if (!r.errors.empty()) return r;
    r.image = std::move(emitted.image);
    r.lines.files = std::move(state.files);
    r.lines.rows = std::move(emitted.rows);
    r.lines.labels = std::move(emitted.labels);
    // Labels and variables are ordered by their value (offset or id), not by name.
    std::sort(r.lines.labels.begin(), r.lines.labels.end(),
              [](const LineTable::Name& a, const LineTable::Name& b) { return a.value < b.value; });
    for (const auto& [name, id] : state.vars) r.lines.vars.push_back({name, uint32_t(id)});
    std::sort(r.lines.vars.begin(), r.lines.vars.end(),
              [](const LineTable::Name& a, const LineTable::Name& b) { return a.value < b.value; });
    return r;
}

CompileResult compile_text(std::string_view text, const std::string& name,
                           const CompileOptions& options) {
    // The text is copied into a string once; the loader returns a copy of it whenever `name` is
    // asked for, and nothing for any other path.
    const std::string source(text);
    return compile({name},
                   [&](const std::string& path) -> std::optional<std::string> {
                       if (path == name) return source;
                       return std::nullopt;
                   },
                   options);
}

std::string format_errors(const CompileResult& result) {
    std::string out;
    for (const Diagnostic& d : result.errors) {
        // A file index outside the list gets no "FILE:LINE:COLUMN" prefix and no source excerpt.
        const bool has_file = d.pos.file >= 0 && size_t(d.pos.file) < result.files.size();
        if (has_file) {
            out += result.files[size_t(d.pos.file)] + ":" + std::to_string(d.pos.line) + ":" +
                   std::to_string(d.pos.column) + ": ";
        }
        out += "error: " + d.text + "\n";
        if (!has_file || d.pos.line <= 0) continue;
        const std::string& text = result.texts[size_t(d.pos.file)];
        size_t start = 0;
        for (int l = 1; l < d.pos.line && start != std::string::npos; ++l) {
            start = text.find('\n', start);
            if (start != std::string::npos) ++start;
        }
        if (start == std::string::npos || start > text.size()) continue;
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        // A trailing CR from CRLF files is removed so the excerpt does not carry it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += "    " + line + "\n    ";
        // The caret under the column; tabs stay tabs so that it lines up.
        for (int c = 1; c < d.pos.column && size_t(c - 1) < line.size(); ++c) {
            const unsigned char ch = static_cast<unsigned char>(line[size_t(c - 1)]);
            if (ch == '\t') out += '\t';
            else if ((ch & 0xC0) != 0x80) out += ' ';
        }
        out += "^\n";
    }
    return out;
}

}  // namespace tarv::lang
