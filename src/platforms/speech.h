// The speech-dispatcher client behind --speak (built when libspeechd is
// found at configure time).
#pragma once

#include <memory>
#include <string>

#include "platform/speech.h"

namespace tarv {

// A speaker connected to the speech server; null with `error` set when the
// build has no speech support or no server answers.
std::unique_ptr<Speaker> open_speech(std::string& error);

}  // namespace tarv
