// State of the sound subsystem: the table of 32 numbered channels, the
// one-shot WAVE channel, the raw-sample sound, the MIDI and CD devices, the
// mixer and the streaming that keeps playing channels' and music streams'
// rings filled. The Engine owns one.
//
// The end of a music stream is found by the refills and queued; the script
// thread takes the queue with the window's messages (deliver_stream_ends).
//
// Streaming: with a real audio device one thread refills every playing
// channel, waking every 100 ms; on a virtual clock the mixer runs a refill
// pass after every 100 ms of output instead, on the thread that pulls the
// output (the script thread), so a run produces the same samples each time.
// Channel operations run on the script thread. A stop takes the channel out
// of the streaming set and out of the mixer before its voice is released.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/cd_player.h"
#include "sound/media_stream.h"
#include "sound/midi_player.h"
#include "sound/mixer.h"
#include "sound/sound_channel.h"
#include "sound/sound_error.h"

namespace tarv {

class Platform;
class ScriptedControls;

class SoundState {
  public:
    static constexpr int kChannels = 32;
    static constexpr uint32_t kRefillFrames = Mixer::kRate / 10;  // 100 ms

    SoundState() = default;
    ~SoundState();
    SoundState(const SoundState&) = delete;
    SoundState& operator=(const SoundState&) = delete;

    // 0 before the first play, 1 with a working output, -1 after the
    // output could not be opened (sound stays off until shut_down).
    int device_state() const { return device_state_; }
    // Opens the platform's audio device (once, on the first play); false
    // when it cannot be opened, which turns sound off.
    bool init_device(Platform& platform);
    // Opens the output for a MIDI or CD play: like init_device on first
    // use, but a device that cannot open is left to the next sampled sound
    // to report. True with a working output.
    bool open_output(Platform& platform);
    // Starts streaming without a device: `threaded` refills on a thread of
    // its own, else after every 100 ms the mixer outputs. The caller pulls
    // the output with mixer.mix.
    void start_output(bool threaded);

    // The table: the lowest empty number for `channel`, or -1 when all 32
    // are taken. A number outside the table or empty gives null.
    int add_channel(std::unique_ptr<SoundChannel> channel);
    int free_channel() const;
    SoundChannel* channel(int number);
    void close_channel(int number);

    // Mode 0 plays once, 1 loops, 2 only sets volume and pan of a playing
    // channel. A channel without data, or sound that is off, plays nothing.
    SoundError play(SoundChannel& channel, int32_t priority, int32_t volume, int32_t pan,
                    int32_t mode, int64_t now_ms);
    void stop(SoundChannel& channel);

    // The one-shot WAVE channel: replaced by `channel` (null: none).
    void replace_one_shot(std::unique_ptr<SoundChannel> channel);
    SoundChannel* one_shot() { return one_shot_.get(); }

    // Plays 16-bit mono 22050 Hz samples from memory, replacing the last
    // such sound.
    SoundError play_raw(const uint8_t* samples, size_t bytes, int32_t volume, int32_t pan,
                        bool loop);

    // Background music streams (MIDI, CD audio): primed and played, or
    // taken out of the refills and the mixer before the caller frees them.
    void start_stream(MediaStream& stream);
    void stop_stream(MediaStream& stream);
    // A new device id for a MIDI or CD play (never 0).
    uint32_t next_device_id() { return ++last_device_id_; }
    // Hands the end reports of streams whose end the mixer has played to
    // their players (the window's message handling calls this).
    void deliver_stream_ends();

    // Stops and deletes every channel and closes the output; the next play
    // opens it again.
    void shut_down();

    // A virtual clock: pulls the output up to the clock's time, keeping it
    // in `captured` when capture is on.
    void follow_clock(ScriptedControls& scripted);
    bool capture = false;
    std::vector<int16_t> captured;

    Mixer mixer;
    // 0 when no MIDI file is playing, else the last request's repeat + 1.
    int32_t midi_marker = 0;
    MidiState midi;
    CdState cd;

  private:
    void delete_channel(std::unique_ptr<SoundChannel>& channel);
    void refill_pass();
    void refill_all();  // under streams_mutex_
    void stream_loop();
    void stop_thread();

    std::array<std::unique_ptr<SoundChannel>, kChannels> table_;
    std::unique_ptr<SoundChannel> one_shot_;
    std::unique_ptr<Voice> raw_;
    int device_state_ = 0;
    Platform* platform_ = nullptr;  // the device that pulls from the mixer
    uint32_t last_device_id_ = 0;

    // The channels being streamed, touched by the refill pass; guarded by
    // streams_mutex_. Declared last so the thread stops before the rest goes.
    std::mutex streams_mutex_;
    std::vector<SoundChannel*> streams_;
    std::vector<MediaStream*> music_;
    std::vector<uint32_t> ended_;  // ids of music streams whose end was played
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread streamer_;
};

}  // namespace tarv
