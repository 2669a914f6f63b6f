// Points where decoding of a stream can start again in the middle of the
// data and give exactly the frames a decode from the start gives there.
// They are noted while the stream is decoded from its start, one for each
// page: the page's offset and the state the decoder had after the first
// packet that starts on that page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarv {

struct ResumeMark {
    size_t offset = 0;           // of the page in the compressed data
    int64_t packet = 0;          // index of the page's first packet among the audio packets
    bool complete = false;       // the fields below are filled in
    int64_t frames_after = 0;    // frames produced up to and including that packet
    int64_t granule_after = -1;  // the synthesis state's granule position after it
    uint32_t bytes = 0;          // the packet's size and hash, checked when resuming
    uint32_t hash = 0;
};

// FNV-1a over a packet, to make sure a resume starts on the packet noted.
uint32_t packet_hash(const unsigned char* data, long bytes);

class ResumeMarks {
  public:
    // A page submitted at `offset` whose first starting packet is audio
    // packet `packet`. Only pages beyond those already noted are kept.
    void note_page(size_t offset, int64_t packet);
    // The audio packet `packet` has been decoded; completes the marks
    // waiting for it.
    void note_packet(int64_t packet, int64_t frames_after, int64_t granule_after, bool accepted,
                     const unsigned char* data, long bytes);
    // The last usable mark whose packet ends at or before `frame`, or null.
    const ResumeMark* before(int64_t frame) const;
    void clear() { marks_.clear(); }
    size_t size() const { return marks_.size(); }

  private:
    std::vector<ResumeMark> marks_;
};

}  // namespace tarv
