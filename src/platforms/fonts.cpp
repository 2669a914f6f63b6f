/*
 * Asks fontconfig for installed faces in two ways: list_system_fonts enumerates every scalable
 * face with one entry per family name, and find_font_for_character sorts all faces against a
 * pattern asking for one character and returns the first that really contains it. Each call loads
 * its own fontconfig configuration and destroys it before returning, along with the patterns,
 * object sets and font sets it created, so no fontconfig state is kept between calls. A failed
 * configuration load gives an empty list or no face, not an error.
 */
#include "platforms/fonts.h"

#include <fontconfig/fontconfig.h>

#include <set>
#include <string>
#include <utility>

namespace tarv {

std::vector<FontFace> list_system_fonts() {
    std::vector<FontFace> faces;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return faces;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_SPACING, FC_SCALABLE, nullptr);
    FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
    // The key is the family plus "file#index", so a face reported twice under the same family
    // appears once, while one face with two family names gives two entries; family A in f.ttc at
    // index 1 gives the key (A, f.ttc#1).
    std::set<std::pair<std::string, std::string>> seen;  // (family, file#index)
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        // Starts true, so a font whose pattern lacks FC_SCALABLE is kept.
        FcBool scalable = FcTrue;
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
        if (!scalable) continue;
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        // Without a spacing entry the face counts as proportional, so fixed_pitch ends up false.
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
        // A face may carry several family names (e.g. a Latin and a Japanese one).
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            FontFace face;
            // The fontconfig strings point into the font set, so they are copied into the face
            // here, before the set is destroyed below.
            face.family_utf8 = reinterpret_cast<const char*>(family);
            face.file = reinterpret_cast<const char*>(file);
            face.index = index;
            face.fixed_pitch = spacing == FC_MONO || spacing == FC_CHARCELL;
            auto key =
                std::make_pair(face.family_utf8, face.file.string() + "#" + std::to_string(index));
            if (seen.insert(key).second) faces.push_back(std::move(face));
        }
    }
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return faces;
}

std::optional<FontFace> find_font_for_character(uint32_t ch) {
    std::optional<FontFace> found;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return found;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    // The search runs only when the pattern and character set exist and the character was added;
    // otherwise the result stays empty.
    if (pattern && wanted && FcCharSetAddChar(wanted, ch)) {
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Substitution fills in the pattern as ordinary font matching would, so the sort ranks
        // faces the way fontconfig normally picks them.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
        // The sort puts the best match first but keeps faces without the
        // character too; the first that has it is taken.
        for (int i = 0; sorted && i < sorted->nfont && !found; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcCharSet* chars = nullptr;
            FcChar8* file = nullptr;
            FcBool scalable = FcTrue;
            FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
            if (!scalable || FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch ||
                !FcCharSetHasChar(chars, ch) ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) {
                continue;
            }
            FontFace face;
            face.file = reinterpret_cast<const char*>(file);
            // A face without an index entry keeps the FontFace default, since a failed lookup
            // writes nothing.
            FcPatternGetInteger(font, FC_INDEX, 0, &face.index);
            FcChar8* family = nullptr;
            // Only the first family name is used; a face without one is still returned with its
            // family left at the default.
            if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
                face.family_utf8 = reinterpret_cast<const char*>(family);
            found = std::move(face);
        }
        if (sorted) FcFontSetDestroy(sorted);
    }
    if (wanted) FcCharSetDestroy(wanted);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

}  // namespace tarv
