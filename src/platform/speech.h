// Reading text aloud: the interface the runtime hands hooked lines to. The
// speech-dispatcher client (platforms/speech.h) implements it; tests use a
// fake that records what it was given.
#pragma once

#include <string_view>

namespace tarv {

class Speaker {
  public:
    virtual ~Speaker() = default;
    // Queues a line; it is read after the lines queued before it.
    virtual void say(std::string_view utf8) = 0;
};

}  // namespace tarv
