/*
 * Allocates a voice's sample buffer and fills it with the layout's silence byte; a zero size still
 * gets one byte.
 */
#include "sound/voice.h"

#include <cstring>

namespace tarv {

Voice::Voice(PcmLayout layout, size_t bytes, bool wraps, MixerLine line)
    : layout_(layout),
      bytes_(new uint8_t[bytes == 0 ? 1 : bytes]),
      size_(bytes),
      wraps_(wraps),
      line_(line) {
    std::memset(bytes_.get(), layout.silence(), bytes == 0 ? 1 : bytes);
}

}  // namespace tarv
