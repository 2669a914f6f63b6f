// The fonts of the browser build: every font file the page placed in
// /fonts, named as fontconfig names them on a desktop (the family's own
// name, then its Japanese name when the file has one), so that the engine
// picks the same faces in both builds.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/text_encoding.h"
#include "platforms/fonts.h"

namespace tarv {

namespace {

constexpr const char* kFontFolder = "/fonts";

// UTF-16BE (a name-table string of the Windows platform) to UTF-8.
std::string utf8_from_utf16be(const FT_Byte* s, FT_UInt bytes) {
    std::string out;
    for (FT_UInt i = 0; i + 1 < bytes; i += 2) {
        uint32_t c = uint32_t(s[i]) << 8 | s[i + 1];
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes) {
            const uint32_t low = uint32_t(s[i + 2]) << 8 | s[i + 3];
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        out += utf8_of_code_point(c);
    }
    return out;
}

// The family names of a face: its own, then the Japanese one of its name table.
std::vector<std::string> family_names(FT_Face face) {
    std::vector<std::string> names;
    if (face->family_name) names.emplace_back(face->family_name);
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName n;
        if (FT_Get_Sfnt_Name(face, i, &n) != 0) continue;
        if (n.name_id != TT_NAME_ID_FONT_FAMILY || n.platform_id != TT_PLATFORM_MICROSOFT ||
            n.language_id != TT_MS_LANGID_JAPANESE_JAPAN)
            continue;
        std::string name = utf8_from_utf16be(n.string, n.string_len);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    return names;
}

// Calls `visit(face, file, index)` for every scalable face of the files in
// the font folder, in file-name order, until it returns true.
template <class Visit>
void visit_faces(Visit visit) {
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kFontFolder, ec)) {
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return;
    bool done = false;
    for (const auto& file : files) {
        FT_Long face_count = 1;
        for (FT_Long index = 0; index < face_count && !done; ++index) {
            FT_Face face = nullptr;
            if (FT_New_Face(library, file.c_str(), index, &face) != 0) break;
            face_count = face->num_faces;
            if (FT_IS_SCALABLE(face)) done = visit(face, file, int(index));
            FT_Done_Face(face);
        }
        if (done) break;
    }
    FT_Done_FreeType(library);
}

}  // namespace

std::vector<FontFace> list_system_fonts() {
    std::vector<FontFace> faces;
    visit_faces([&](FT_Face face, const std::filesystem::path& file, int index) {
        for (std::string& name : family_names(face))
            faces.push_back(FontFace{std::move(name), file, index, bool(FT_IS_FIXED_WIDTH(face))});
        return false;
    });
    return faces;
}

// The first face in the folder that has a glyph for `ch` (the folder has no
// fontconfig preferences to sort by).
std::optional<FontFace> find_font_for_character(uint32_t ch) {
    std::optional<FontFace> found;
    visit_faces([&](FT_Face face, const std::filesystem::path& file, int index) {
        if (FT_Get_Char_Index(face, ch) == 0) return false;
        std::vector<std::string> names = family_names(face);
        found = FontFace{names.empty() ? std::string() : std::move(names.front()), file, index,
                         bool(FT_IS_FIXED_WIDTH(face))};
        return true;
    });
    return found;
}

}  // namespace tarv
