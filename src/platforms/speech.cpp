/*
 * Opens a speech-dispatcher connection and wraps it in a Speaker whose say queues text on it. The
 * wrapper owns the connection and closes it when destroyed, so it cannot be copied. Builds without
 * libspeechd get an opener that only reports why there is no speech.
 */
#include "platforms/speech.h"

#include <cstdlib>

#ifdef TARV_HAVE_SPEECHD
#include <libspeechd.h>
#endif

namespace tarv {

#ifdef TARV_HAVE_SPEECHD
namespace {

class SpeechDispatcher final : public Speaker {
  public:
    explicit SpeechDispatcher(SPDConnection* connection) : connection_(connection) {}
    ~SpeechDispatcher() override { spd_close(connection_); }
    SpeechDispatcher(const SpeechDispatcher&) = delete;
    SpeechDispatcher& operator=(const SpeechDispatcher&) = delete;

    void say(std::string_view utf8) override {
        // SPD_TEXT queues behind what is being read; the server speaks on
        // its own threads, so this returns at once.
        spd_say(connection_, SPD_TEXT, std::string(utf8).c_str());
    }

  private:
    SPDConnection* connection_;
};

}  // namespace

std::unique_ptr<Speaker> open_speech(std::string& error) {
    char* message = nullptr;
    // Threaded mode keeps say from blocking while the server speaks; on failure the library may
    // leave a message to report.
    SPDConnection* connection =
        spd_open2("tarv", "text", nullptr, SPD_MODE_THREADED, nullptr, 1, &message);
    if (!connection) {
        error = message ? message : "no speech server answered";
        std::free(message);
        return nullptr;
    }
    // Any message is freed on success as well, so neither path leaks it.
    std::free(message);
    return std::make_unique<SpeechDispatcher>(connection);
}
#else
std::unique_ptr<Speaker> open_speech(std::string& error) {
    error = "not built with speech (libspeechd was not found at configure time)";
    return nullptr;
}
#endif

}  // namespace tarv
