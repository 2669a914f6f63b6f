/*
 * Keeps a ring voice fed from a PcmSource. prime fills every block once. refill then rewrites
 * blocks in ring order behind the play cursor. end_played turns the cursor back into an absolute
 * output frame and compares it with the end that a short read marked. fill_block alone advances
 * frames_written_ and sets end_frame_.
 */
#include "sound/media_stream.h"

#include <cstring>

namespace tarv {

namespace {
constexpr uint32_t kFrameBytes = 4;
}

MediaStream::MediaStream(std::unique_ptr<PcmSource> source, MixerLine line, uint32_t id)
    : source_(std::move(source)),
      voice_(PcmLayout{}, kRingFrames * kFrameBytes, true, line),
      id_(id) {}

void MediaStream::prime() {
    for (int block = 0; block < kBlocks; ++block) fill_block(block);
    next_block_ = 0;
}

void MediaStream::fill_block(int block) {
    // Each frame is two int16 samples, so block 3 starts at sample 3 × 2048 × 2 = 12288, byte
    // 24576.
    auto* out = reinterpret_cast<int16_t*>(voice_.bytes()) + size_t(block) * kBlockFrames * 2;
    size_t n = 0;
    if (end_frame_ == UINT64_MAX && source_) {
        n = source_->read(out, kBlockFrames);
        // Once end_frame_ is set, the check above stops reading the source, and every later block
        // is pure silence.
        if (n < kBlockFrames) end_frame_ = frames_written_ + n;
    }
    if (n < kBlockFrames) std::memset(out + n * 2, 0, (kBlockFrames - n) * kFrameBytes);
    // Padding counts as written, so frames_written_ stays a multiple of kBlockFrames.
    frames_written_ += kBlockFrames;
    voice_.publish_fill();
}

void MediaStream::refill() {
    const uint32_t cursor = voice_.play_cursor() / kFrameBytes;
    for (int k = 0; k < kBlocks; ++k) {
        const uint32_t start = uint32_t(next_block_) * kBlockFrames;
        // The block under the cursor is still playing and must not be overwritten. This also
        // bounds each call to kBlocks fills.
        if (cursor >= start && cursor < start + kBlockFrames) return;
        fill_block(next_block_);
        next_block_ = (next_block_ + 1) % kBlocks;
    }
}

bool MediaStream::end_played() const {
    if (end_frame_ == UINT64_MAX) return false;
    // After a refill the ring holds the last kRingFrames frames written,
    // starting at next_block_; the cursor's distance from there says how far
    // into them the mixer has played.
    const uint32_t cursor = voice_.play_cursor() / kFrameBytes;
    const uint32_t start = uint32_t(next_block_) * kBlockFrames;
    const uint32_t ahead = (cursor + kRingFrames - start) % kRingFrames;
    // Example: after 16 blocks frames_written_ is 32768, and ahead 1000 gives 32768 − 16384 + 1000
    // = 17384. prime guarantees frames_written_ ≥ kRingFrames.
    const uint64_t played = frames_written_ - kRingFrames + ahead;
    return played >= end_frame_;
}

}  // namespace tarv
