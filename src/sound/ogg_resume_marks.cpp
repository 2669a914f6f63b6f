#include "sound/ogg_resume_marks.h"

namespace tarv {

uint32_t packet_hash(const unsigned char* data, long bytes) {
    uint32_t hash = 2166136261u;
    for (long i = 0; i < bytes; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

void ResumeMarks::note_page(size_t offset, int64_t packet) {
    if (!marks_.empty() && offset <= marks_.back().offset) return;
    ResumeMark mark;
    mark.offset = offset;
    mark.packet = packet;
    marks_.push_back(mark);
}

void ResumeMarks::note_packet(int64_t packet, int64_t frames_after, int64_t granule_after,
                              bool accepted, const unsigned char* data, long bytes) {
    // Several pages in a row can wait for the same packet when it spans
    // them all; those are the marks at the back.
    for (auto it = marks_.rbegin(); it != marks_.rend() && !it->complete; ++it) {
        if (it->packet != packet) {
            if (it->packet < packet) it->complete = true;  // never came: leave it unusable
            continue;
        }
        it->complete = true;
        // A packet the synthesis refused, or a point before the decoder
        // knew its granule position, cannot be resumed from exactly.
        if (!accepted || granule_after < 0) {
            it->granule_after = -1;
            continue;
        }
        it->frames_after = frames_after;
        it->granule_after = granule_after;
        it->bytes = uint32_t(bytes);
        it->hash = packet_hash(data, bytes);
    }
}

const ResumeMark* ResumeMarks::before(int64_t frame) const {
    for (auto it = marks_.rbegin(); it != marks_.rend(); ++it) {
        if (it->complete && it->granule_after >= 0 && it->frames_after <= frame) return &*it;
    }
    return nullptr;
}

}  // namespace tarv
