// The text hook: every string a script draws into a frame with print or
// print2 goes out as a line, for translation tools, transcripts and
// read-aloud. Pieces drawn one after another into one line (typewriter
// effects) come out as one line: a piece joins the line being gathered
// when it is drawn into the same frame by the same script within
// kJoinWindowMs on the engine clock of the previous piece and
//  - starts where the line ends (same row, x where the line's last
//    character advanced to; for vertical text same column and y), or
//  - starts where the line starts and begins with the line's text (a
//    script drawing ever longer beginnings, or the same line again).
// Anything else, and kJoinWindowMs without a piece, ends the line.
// docs/text.md describes the lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

struct HookedLine {
    std::string text;    // UTF-8
    std::string script;  // UTF-8; the script that drew the first piece
    int32_t offset = -1;  // that piece's print command
    int32_t frame = 0;
    int32_t x = 0, y = 0;  // where the first piece starts
    long long time = 0;    // engine time of the first piece (ms)
};

// One drawn piece: a line of its own and where drawing it ended.
struct HookedPiece {
    HookedLine line;
    int32_t end_x = 0, end_y = 0;
    bool vertical = false;
};

class TextHook {
  public:
    static constexpr long long kJoinWindowMs = 500;
    using Sink = std::function<void(const HookedLine&)>;

    // Scripts whose text is left out, as the player names them
    // ("menu,system"): compared without letter case and extension.
    void set_skip_list(std::string_view comma_separated);
    bool skips(std::string_view script_utf8) const;

    void add_sink(Sink sink) { sinks_.push_back(std::move(sink)); }
    bool active() const { return !sinks_.empty(); }

    void piece(const HookedPiece& p);
    // Ends the line when kJoinWindowMs have passed since its last piece.
    void tick(long long now_ms);
    // Ends the line being gathered (at the end of the run).
    void flush();

  private:
    bool joins(const HookedPiece& p) const;
    std::vector<std::string> skip_;
    std::vector<Sink> sinks_;
    bool pending_ = false;
    HookedPiece line_;
    long long last_ms_ = 0;
};

// The JSON fields of a hooked line ("text":…,"script":…,…), without braces.
std::string hooked_line_fields(const HookedLine& line);

}  // namespace tarv
