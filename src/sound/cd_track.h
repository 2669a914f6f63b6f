// One ripped CD track (Ogg Vorbis, FLAC or WAVE, whatever the file holds)
// decoded into 44100 Hz stereo 16-bit frames, a piece at a time as the
// stream asks: a long track is never held whole in memory. Mono plays on
// both sides at full level. A repeating track starts again from its first
// frame at its end. The desktop decodes with FFmpeg (cd_track.cpp), the
// browser build with the Ogg, FLAC and WAVE readers (cd_track_web.cpp).
#pragma once

#include <filesystem>
#include <memory>

#include "sound/media_stream.h"

namespace tarv {

// The decoder for the file, or null when it holds no audio this build can decode.
std::unique_ptr<PcmSource> open_cd_track(const std::filesystem::path& path, bool repeat);

}  // namespace tarv
