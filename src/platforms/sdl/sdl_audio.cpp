// The SDL platform's one audio device, fed by the engine's callback.
#include <cstring>

#include "platforms/sdl/sdl_platform.h"

namespace tarv {

void SdlPlatform::audio_trampoline(void* self, Uint8* stream, int len) {
    auto* p = static_cast<SdlPlatform*>(self);
    // A frame is two 16-bit samples, four bytes, so a 4096-byte buffer is 1024 frames.
    const int frames = len / 4;
    // Without a callback the device plays silence.
    if (p->audio_)
        p->audio_(reinterpret_cast<int16_t*>(stream), frames);
    else
        std::memset(stream, 0, size_t(len));
}

bool SdlPlatform::open_audio(int rate, AudioCallback callback) {
    // Any open device is closed first, so reopening replaces it.
    close_audio();
    if (rate <= 0 || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    // Stored before the device opens, because the trampoline reads audio_. On failure it is
    // cleared and the subsystem released to balance the init.
    audio_ = std::move(callback);
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlPlatform::audio_trampoline;
    want.userdata = this;
    // No allowed changes: SDL converts to the device's own format itself.
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_device_ == 0) {
        audio_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Devices open paused; this starts playback.
    SDL_PauseAudioDevice(audio_device_, 0);
    return true;
}

void SdlPlatform::close_audio() {
    if (audio_device_ == 0) return;
    SDL_CloseAudioDevice(audio_device_);
    audio_device_ = 0;
    audio_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlPlatform::lock_audio() {
    // Keeps the callback from running while its data changes; with no device it does nothing.
    if (audio_device_) SDL_LockAudioDevice(audio_device_);
}

void SdlPlatform::unlock_audio() {
    if (audio_device_) SDL_UnlockAudioDevice(audio_device_);
}

}  // namespace tarv
