// The engine's own words in English: one table of the Japanese texts of the
// engine's dialogs and message boxes and their English counterparts, used
// for what the player sees with --lang en. Traces keep the originals.
#pragma once

#include <string>
#include <string_view>

namespace tarv {

// Whether --lang (ja, en, system or empty) asks for English. "system"
// follows LC_ALL, LC_MESSAGES and LANG: English unless they say Japanese.
bool english_words_wanted(std::string_view lang);

// The English of `utf8`: a text of the table as a whole, else `utf8` with
// every longer engine text of the table in it (five characters and more:
// sentences, not single words; never a dialog's label) replaced, longest
// first.
std::string english_words(std::string_view utf8);

// The words the player reads: the English of `utf8` when `english`, else
// `utf8` as it is.
std::string player_words(bool english, std::string_view utf8);

}  // namespace tarv
