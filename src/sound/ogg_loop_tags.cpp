/*
 * Reads a stream's loop points from its Vorbis comments. Each tag's first value is parsed as a
 * saturating decimal integer. LOOPLENGTH, when present, replaces the end with start plus length,
 * clamped to the int64 range.
 */
#include "sound/ogg_loop_tags.h"

#include <vorbis/codec.h>

namespace tarv {

int64_t parse_loop_number(const char* text) {
    if (!text) return 0;
    bool negative = false;
    // Only a leading '-' makes the value negative. A sign with no digits after it still reads as
    // 0.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Saturate rather than overflow on absurdly long numbers.
        if (value > (INT64_MAX - 9) / 10) {
            value = INT64_MAX;
        } else {
            value = value * 10 + (*text - '0');
        }
    }
    return negative ? -value : value;
}

LoopPoints read_loop_points(vorbis_comment& comment) {
    LoopPoints points;
    char start_tag[] = "LOOPSTART", end_tag[] = "LOOPEND", length_tag[] = "LOOPLENGTH";
    // Index 0 takes the first value when a tag appears more than once.
    if (const char* text = vorbis_comment_query(&comment, start_tag, 0))
        points.start = parse_loop_number(text);
    if (const char* text = vorbis_comment_query(&comment, end_tag, 0))
        points.end = parse_loop_number(text);
    if (const char* text = vorbis_comment_query(&comment, length_tag, 0)) {
        const int64_t length = parse_loop_number(text);
        // Summed wide so that absurd values saturate instead of wrapping.
        const __int128 end = __int128(points.start) + length;
        points.end = end > INT64_MAX ? INT64_MAX : end < -INT64_MAX ? -INT64_MAX : int64_t(end);
    }
    return points;
}

}  // namespace tarv
