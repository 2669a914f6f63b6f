// The demo game's sounds: a looping piece of music with an intro, as Ogg
// Vorbis with loop tags, and a short click for the button, as WAVE.
#pragma once

#include <filesystem>

namespace demo {

// The loop: the intro is the first two seconds, the loop the next eight.
constexpr long kMusicRate = 44100;
constexpr long kMusicLoopStart = 2 * kMusicRate;
constexpr long kMusicLoopLength = 8 * kMusicRate;

// Writes music.ogg and click.wav into dir; false when a file could not be written.
bool write_sounds(const std::filesystem::path& dir);

}  // namespace demo
