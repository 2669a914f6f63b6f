/*
 * Drives sound output. It opens the device and runs the refills either on a streamer thread or
 * from the mixer's interval hook. It also keeps the 32-slot channel table and the one-shot and raw
 * voices, and starts and stops channels and music streams. streams_mutex_ guards the streaming
 * lists shared by the script thread and the refills. Channels and streams join those lists before
 * their voice enters the mixer, and leave them before it leaves. refill_all queues each music
 * stream's end once, and deliver_stream_ends hands the queue over.
 */
#include "sound/sound_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/threads.h"
#include "platform/platform.h"

namespace tarv {

SoundState::~SoundState() {
    shut_down();
}

bool SoundState::init_device(Platform& platform) {
    // Marking -1 first leaves sound off if the open fails. start_output sets 1 only on success.
    device_state_ = -1;
    const bool opened = platform.open_audio(
        int(Mixer::kRate), [this](int16_t* frames, int count) { mixer.mix(frames, count); });
    if (!opened) return false;
    platform_ = &platform;
    // Without threads the refills run as the mixer plays, as on a virtual clock.
    start_output(!platform.virtual_clock() && threads_available());
    return true;
}

bool SoundState::open_output(Platform& platform) {
    // A device is opened only while the state is 0. A failure here is put back to 0, so the next
    // sampled play retries and reports it. A state of -1 stays -1.
    if (device_state_ == 0 && !init_device(platform)) device_state_ = 0;
    return device_state_ == 1;
}

void SoundState::start_output(bool threaded) {
    device_state_ = 1;
    if (threaded) {
        // A running streamer is never started twice. stopping_ is cleared before the new thread
        // reads it.
        if (!streamer_.joinable()) {
            stopping_ = false;
            streamer_ = std::thread([this] { stream_loop(); });
        }
    } else {
        // The hook runs refill_pass after each Mixer::kRate / 10 frames of output.
        mixer.set_interval_hook(kRefillFrames, [this] { refill_pass(); });
    }
}

void SoundState::stream_loop() {
    std::unique_lock lock(streams_mutex_);
    while (!stopping_) {
        // wait_for releases the mutex while waiting and holds it during refill_all. A spurious
        // wake just refills early.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
        // Checked again after waking, so stop_thread's notify ends the loop without another
        // refill.
        if (stopping_) break;
        refill_all();
    }
}

void SoundState::refill_pass() {
    std::lock_guard lock(streams_mutex_);
    refill_all();
}

void SoundState::refill_all() {
    for (SoundChannel* c : streams_) refill(*c);
    for (MediaStream* m : music_) {
        m->refill();
        // end_reported makes each stream's end queue only once.
        if (!m->end_reported && m->end_played()) {
            m->end_reported = true;
            ended_.push_back(m->id());
        }
    }
}

void SoundState::start_stream(MediaStream& stream) {
    // The stream is primed before it joins the refills or the mixer, so its first mix already has
    // data.
    stream.prime();
    {
        std::lock_guard lock(streams_mutex_);
        music_.push_back(&stream);
    }
    mixer.add(stream.voice());
}

void SoundState::stop_stream(MediaStream& stream) {
    {
        std::lock_guard lock(streams_mutex_);
        std::erase(music_, &stream);
    }
    mixer.remove(stream.voice());
}

void SoundState::deliver_stream_ends() {
    std::vector<uint32_t> ended;
    {
        std::lock_guard lock(streams_mutex_);
        // The lock is held only for the swap. The notifications below run without it.
        ended.swap(ended_);
    }
    for (uint32_t id : ended) {
        midi_notify(*this, id, true);
        cd_notify(*this, id, true);
    }
}

void SoundState::stop_thread() {
    {
        std::lock_guard lock(streams_mutex_);
        // stopping_ is set under the lock, so the loop cannot miss it between its check and its
        // wait.
        stopping_ = true;
    }
    wake_.notify_all();
    // There is nothing to join when refills ran from the mixer hook.
    if (streamer_.joinable()) streamer_.join();
}

int SoundState::free_channel() const {
    for (int k = 0; k < kChannels; ++k) {
        // Returns the lowest empty slot.
        if (!table_[size_t(k)]) return k;
    }
    return -1;
}

int SoundState::add_channel(std::unique_ptr<SoundChannel> channel) {
    const int k = free_channel();
    // When the table is full, the channel is destroyed as the argument goes out of scope.
    if (k >= 0) table_[size_t(k)] = std::move(channel);
    return k;
}

SoundChannel* SoundState::channel(int number) {
    if (number < 0 || number >= kChannels) return nullptr;
    return table_[size_t(number)].get();
}

void SoundState::close_channel(int number) {
    if (number < 0 || number >= kChannels) return;
    // An empty slot is fine: delete_channel ignores null.
    delete_channel(table_[size_t(number)]);
}

void SoundState::delete_channel(std::unique_ptr<SoundChannel>& channel) {
    if (!channel) return;
    // The voice leaves the refills and the mixer before the channel is freed.
    stop(*channel);
    channel.reset();
}

SoundError SoundState::play(SoundChannel& channel, int32_t priority, int32_t volume, int32_t pan,
                            int32_t mode, int64_t now_ms) {
    if (mode == 2) {
        // Mode 2 leaves loop, priority and the stream untouched.
        if (device_state_ == 1 && channel.voice) mixer.set_levels(*channel.voice, volume, pan);
        return SoundError::none;
    }
    // The loop flag is set even when the play goes no further.
    channel.loop = mode != 0;
    if (device_state_ != 1 || !channel.has_sound()) return SoundError::none;
    if (!channel.ogg) {  // an Ogg channel's length came with its open
        const uint32_t rate = channel.wave.format.bytes_per_second;
        // The length is taken from the whole file size over bytes_per_second. Example: 441000
        // bytes at 176400 per second gives 2500 ms; a rate of 0 gives 0.
        channel.duration_ms = rate == 0 ? 0 : int64_t(uint64_t(channel.data.size()) * 1000 / rate);
    }
    channel.priority = priority;
    stop(channel);  // never two streams on one channel
    // On failure, the channel has no voice and is in neither the streams nor the mixer.
    if (const SoundError e = start_voice(channel); e != SoundError::none) return e;
    mixer.set_levels(*channel.voice, volume, pan);
    channel.start_time = now_ms;
    {
        std::lock_guard lock(streams_mutex_);
        // The channel joins the refill list before its voice reaches the mixer.
        streams_.push_back(&channel);
    }
    mixer.add(*channel.voice);
    return SoundError::none;
}

void SoundState::stop(SoundChannel& channel) {
    if (!channel.voice) return;
    {
        std::lock_guard lock(streams_mutex_);
        std::erase(streams_, &channel);
    }
    mixer.remove(*channel.voice);
    channel.voice.reset();
}

void SoundState::replace_one_shot(std::unique_ptr<SoundChannel> channel) {
    // The previous one-shot is stopped and freed before the new one takes its place.
    delete_channel(one_shot_);
    one_shot_ = std::move(channel);
}

SoundError SoundState::play_raw(const uint8_t* samples, size_t bytes, int32_t volume, int32_t pan,
                                bool loop) {
    if (device_state_ != 1) return SoundError::none;
    if (raw_) {
        mixer.remove(*raw_);
        raw_.reset();
    }
    // The voice holds the whole sound at once and never joins streams_, so it needs no refills.
    auto voice = std::make_unique<Voice>(PcmLayout{22050, 1, 16}, bytes, loop);
    if (bytes > 0) std::memcpy(voice->bytes(), samples, bytes);
    mixer.set_levels(*voice, volume, pan);
    raw_ = std::move(voice);
    mixer.add(*raw_);
    return SoundError::none;
}

void SoundState::shut_down() {
    midi_stop(*this);
    cd_stop(*this);
    for (auto& c : table_) delete_channel(c);
    delete_channel(one_shot_);
    if (raw_) {
        mixer.remove(*raw_);
        raw_.reset();
    }
    // The thread stops only after every channel and the raw voice have left the refill lists and
    // the mixer.
    stop_thread();
    if (platform_) platform_->close_audio();
    platform_ = nullptr;
    // The hook is cleared and the state is set to 0, so the next play opens the device again from
    // the start.
    mixer.set_interval_hook(0, nullptr);
    device_state_ = 0;
}

void SoundState::follow_clock(ScriptedControls& scripted) {
    scripted.render_audio_to_now(captured);
    // With capture off, the pulled samples are dropped, so captured never grows.
    if (!capture) captured.clear();
}

}  // namespace tarv
