// The loop points a stream carries in its "LOOPSTART", "LOOPEND" and
// "LOOPLENGTH" comments, counted in sample frames from the stream's start.
#pragma once

#include <cstdint>

struct vorbis_comment;

namespace tarv {

struct LoopPoints {
    int64_t start = 0;  // where playback resumes after a loop jump
    int64_t end = -1;   // where the jump happens; -1 for none

    // A jump needs an end after the start; otherwise the stream loops, if
    // at all, at the end of its data.
    bool jumps() const { return end > 0 && start < end; }
};

// A decimal integer with an optional sign and leading digits; anything
// after the digits is ignored and no digits at all read as 0.
int64_t parse_loop_number(const char* text);

// LOOPSTART (default 0); LOOPEND (default -1); LOOPLENGTH, when present,
// sets the end to start + length, overriding LOOPEND.
LoopPoints read_loop_points(vorbis_comment& comment);

}  // namespace tarv
