#include "screen/font_library.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "common/sjis.h"
#include "screen/font_vertical.h"

namespace tarv {

struct FontLibrary::Face {
    FT_Face ft = nullptr;
    bool failed = false;
    int upem = 0;
    int win_ascent = 0, win_descent = 0;  // in font units
    int ascent = 0;                       // baseline below the cell top, at most one em
    int avg_width = 0;                    // average character width, font units
    int bbox_width = 0;
    bool vertical_loaded = false;
    std::unordered_map<uint16_t, uint16_t> vertical;  // glyph -> vertical glyph
};

namespace {

// Windows Japanese face names and the installed families that stand in for them.
struct FaceAlias {
    const char* windows_utf8;
    const char* family;
};
constexpr FaceAlias kAliases[] = {
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
};
constexpr const char* kDefaultFamily = "IPAGothic";

int64_t round_div(int64_t a, int64_t b) {
    if (b == 0) return 0;
    if ((a < 0) != (b < 0)) return -((std::abs(a) + std::abs(b) / 2) / std::abs(b));
    return (std::abs(a) + std::abs(b) / 2) / std::abs(b);
}

// Splits fontconfig's "Name1,Name2" family lists.
std::vector<std::string> split_families(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        if (comma == std::string::npos) comma = s.size();
        if (comma > start) out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// True for a font file whose name says it holds a bold, italic or other
// variant of its family.
bool is_style_variant(const std::filesystem::path& file) {
    std::string stem = file.stem().string();
    for (char& c : stem) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"bold", "italic", "oblique", "light", "black", "heavy", "medium",
                             "thin", "semi", "extra", "condensed", "demi"}) {
        if (stem.find(word) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

std::vector<FontFace> fallback_font_faces() {
    static const struct {
        const char* family;
        const char* path;
    } kKnown[] = {
        {"IPAGothic", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"},
        {"IPAPGothic", "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"},
        {"IPAMincho", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"},
        {"IPAPMincho", "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf"},
    };
    std::vector<FontFace> out;
    std::error_code ec;
    for (const auto& k : kKnown) {
        if (std::filesystem::exists(k.path, ec)) out.push_back({k.family, k.path, 0, false});
    }
    return out;
}

FontLibrary::FontLibrary(std::vector<FontFace> installed) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0) library_ = lib;

    // One entry per family name. A family listed with several files keeps
    // its regular one (the first file whose name names no style variant).
    for (FontFace& f : installed) {
        for (const std::string& family : split_families(f.family_utf8)) {
            if (family.empty() || family[0] == '@') continue;
            const std::string name = sjis_from_utf8(family);
            FontFace copy = f;
            copy.family_utf8 = family;
            if (auto it = by_name_.find(name); it != by_name_.end()) {
                FontFace& kept = installed_[size_t(it->second)];
                if (is_style_variant(kept.file) && !is_style_variant(copy.file)) kept = copy;
                continue;
            }
            by_name_.emplace(name, int(installed_.size()));
            names_.push_back(name);
            installed_.push_back(std::move(copy));
        }
    }
    for (const FaceAlias& a : kAliases) {
        const std::string family = sjis_from_utf8(a.family);
        auto it = by_name_.find(family);
        const std::string windows = sjis(a.windows_utf8);
        if (it == by_name_.end() || by_name_.count(windows)) continue;
        by_name_.emplace(windows, it->second);
        names_.push_back(windows);
    }
    faces_.resize(installed_.size());
}

FontLibrary::~FontLibrary() {
    for (auto& f : faces_) {
        if (f && f->ft) FT_Done_Face(f->ft);
    }
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int FontLibrary::resolve(std::string_view name_sjis) {
    if (auto it = by_name_.find(name_sjis); it != by_name_.end()) return it->second;
    if (auto it = by_name_.find(std::string_view(kDefaultFamily)); it != by_name_.end()) {
        return it->second;
    }
    return installed_.empty() ? -1 : 0;
}

FontLibrary::Face* FontLibrary::open_face(int index) {
    if (index < 0 || size_t(index) >= installed_.size() || !library_) return nullptr;
    auto& slot = faces_[size_t(index)];
    if (!slot) {
        slot = std::make_unique<Face>();
        const FontFace& info = installed_[size_t(index)];
        FT_Face ft = nullptr;
        if (FT_New_Face(static_cast<FT_Library>(library_), info.file.c_str(), info.index, &ft) !=
                0 ||
            !FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
            if (ft) FT_Done_Face(ft);
            slot->failed = true;
        } else {
            slot->ft = ft;
            slot->upem = ft->units_per_EM;
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
            if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
                slot->win_ascent = os2->usWinAscent;
                slot->win_descent = os2->usWinDescent;
            } else {
                slot->win_ascent = std::max<int>(ft->ascender, 1);
                slot->win_descent = std::max<int>(-ft->descender, 0);
            }
            slot->bbox_width = int(ft->bbox.xMax - ft->bbox.xMin);
            slot->ascent = std::min(slot->win_ascent, slot->upem);
            slot->avg_width = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0
                                  ? os2->xAvgCharWidth
                                  : slot->upem / 2;
        }
    }
    return slot->failed ? nullptr : slot.get();
}

bool FontLibrary::set_size(Face& face, const FontRequest& request, CellMetrics& m) {
    // The Windows Japanese faces the games were made for have a cell exactly
    // one em high; the stand-ins get the same: the em box is the cell, and
    // the baseline sits the face's ascent (at most one em) below its top.
    // A negative height asks for the character height, which is the em too,
    // and the cell then grows by the descent.
    int64_t height = request.height;
    if (height == 0) height = 16;  // a request without a height gets the mapper's default
    m.em_y = int(std::min<int64_t>(std::abs(height), kMaxEm + 1));
    m.ascent = int(round_div(int64_t(m.em_y) * face.ascent, face.upem));
    m.descent = height > 0 ? m.em_y - m.ascent
                           : int(round_div(int64_t(m.em_y) * face.win_descent, face.upem));
    // The width is the average character width, which those faces have at
    // half an em.
    const int64_t width = std::abs(int64_t(request.width));
    if (width == 0)
        m.em_x = m.em_y;
    else
        m.em_x = int(std::min<int64_t>(round_div(width * face.upem, face.avg_width), kMaxEm + 1));
    m.max_char_width = int(round_div(int64_t(face.bbox_width) * m.em_x, face.upem));
    if (m.em_x < 1 || m.em_y < 1 || m.em_x > kMaxEm || m.em_y > kMaxEm) return false;
    return FT_Set_Pixel_Sizes(face.ft, FT_UInt(m.em_x), FT_UInt(m.em_y)) == 0;
}

int FontLibrary::add_face(FontFace face) {
    installed_.push_back(std::move(face));
    faces_.resize(installed_.size());
    return int(installed_.size()) - 1;
}

int FontLibrary::player_face(const std::string& file_or_name_utf8) {
    if (auto it = player_faces_.find(file_or_name_utf8); it != player_faces_.end())
        return it->second;
    int index = -1;
    std::error_code ec;
    if (std::filesystem::is_regular_file(file_or_name_utf8, ec)) {
        index = add_face({file_or_name_utf8, file_or_name_utf8, 0, false});
        if (!open_face(index)) index = -1;
    } else if (auto it = by_name_.find(sjis_from_utf8(file_or_name_utf8)); it != by_name_.end()) {
        index = it->second;
    }
    player_faces_.emplace(file_or_name_utf8, index);
    return index;
}

int FontLibrary::fallback_face(uint32_t ch) {
    if (auto it = fallback_.find(ch); it != fallback_.end()) return it->second;
    int index = -1;
    if (std::optional<FontFace> face = fallback_finder_(ch)) {
        // Faces already in the library are used as they are.
        for (size_t i = 0; i < installed_.size() && index < 0; ++i) {
            if (installed_[i].file == face->file && installed_[i].index == face->index)
                index = int(i);
        }
        if (index < 0) index = add_face(std::move(*face));
    }
    fallback_.emplace(ch, index);
    return index;
}

bool FontLibrary::metrics(const FontRequest& request, CellMetrics& out) {
    out = {};
    Face* face = open_face(request.face);
    return face && set_size(*face, request, out);
}

uint32_t FontLibrary::unicode_of(uint16_t code) {
    if (auto it = unicode_.find(code); it != unicode_.end()) return it->second;
    std::string bytes;
    if (code > 0xFF) bytes.push_back(char(code >> 8));
    bytes.push_back(char(code & 0xFF));
    const std::string utf8 = utf8_from_sjis(bytes);
    uint32_t cp = 0;
    // Only a character that converts back to the same bytes is taken.
    if (!utf8.empty() && sjis_from_utf8(utf8) == bytes) {
        const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
        const size_t n = utf8.size();
        if (s[0] < 0x80 && n == 1)
            cp = s[0];
        else if ((s[0] & 0xE0) == 0xC0 && n == 2)
            cp = (s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu);
        else if ((s[0] & 0xF0) == 0xE0 && n == 3)
            cp = (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
        else if ((s[0] & 0xF8) == 0xF0 && n == 4)
            cp = (s[0] & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
    }
    unicode_.emplace(code, cp);
    return cp;
}

bool FontLibrary::render(const FontRequest& request, uint32_t ch, GlyphTurn turn, GlyphBits& out) {
    out = {};
    Face* face = open_face(request.face);
    if (!face || ch == 0) return false;
    CellMetrics m;
    if (!set_size(*face, request, m)) return false;
    FT_UInt glyph = FT_Get_Char_Index(face->ft, ch);
    if (glyph == 0) {
        if (!fallback_finder_) return false;
        FontRequest other = request;
        other.face = fallback_face(ch);
        // The face found has the character, so this goes one level deep.
        if (other.face < 0 || other.face == request.face) return false;
        return render(other, ch, turn, out);
    }

    int cell_left = 0, ascent = m.ascent;
    if (turn == GlyphTurn::column) {
        // The request describes a vertical font: its cell height is the
        // column's width and twice its width is the character advance. The
        // upright glyph therefore takes its horizontal em from the cell and
        // its vertical em from the advance, and is centred in the column.
        const int column = m.ascent + m.descent;
        const int em_x = m.em_y;
        const int em_y = m.em_x;
        if (FT_Set_Pixel_Sizes(face->ft, FT_UInt(em_x), FT_UInt(em_y)) != 0) return false;
        cell_left = (column - em_x) / 2;
        ascent = int(round_div(int64_t(em_y) * face->ascent, face->upem));
        if (!face->vertical_loaded) {
            face->vertical_loaded = true;
            FT_ULong length = 0;
            if (FT_Load_Sfnt_Table(face->ft, TTAG_GSUB, 0, nullptr, &length) == 0 && length > 0) {
                std::vector<uint8_t> table(length);
                if (FT_Load_Sfnt_Table(face->ft, TTAG_GSUB, 0, table.data(), &length) == 0) {
                    face->vertical = parse_vertical_forms(table);
                }
            }
        }
        if (auto it = face->vertical.find(uint16_t(glyph)); it != face->vertical.end()) {
            if (it->second < face->ft->num_glyphs) glyph = it->second;
        }
    }

    if (FT_Load_Glyph(face->ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) !=
        0) {
        return false;
    }
    FT_GlyphSlot slot = face->ft->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    out.left = cell_left + slot->bitmap_left;
    out.top = ascent - slot->bitmap_top;
    out.width = int(bm.width);
    out.height = int(bm.rows);
    out.bits.assign(size_t(out.width) * size_t(out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        for (int x = 0; x < out.width; ++x) {
            out.bits[size_t(y) * size_t(out.width) + size_t(x)] =
                (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    }
    return true;
}

}  // namespace tarv
