#pragma once
// The sound output of a run: a device, the mixer and the queue of commands between them.
//
//   Output out(CreateSdlAudioDevice(), Clocking::Realtime);
//   if (!out.Open(&error)) ...play without sound...
//   const Sound* coin = out.Add(MakeCoin());
//   out.Play(coin, 0.4f);
//   uint32_t hum = out.PlayTone(90.f, 0.1f);   out.SetPitch(hum, 140.f);
//
// Every call is made on the main thread and only queues a command (never blocks on the device).
// Realtime: the device's thread takes the commands at the start of each pull and runs the mixer.
// GameTime: the main thread runs the mixer itself, up to the game clock (AdvanceTo once a frame),
// and hands the frames to the device through a ring; the device waits for them (so none is ever
// replaced by silence). A game more than RingSeconds ahead of a sound card loses the frames that do
// not fit (the game is never held back); a recorder (SDL's disk driver) is waited for instead. The
// recording is then a function of game time alone: the same run gives the same samples on any
// machine (fixed-step runs, tests; SDL_DISKAUDIODELAY=0 lets the disk driver write flat out).
// On a null device every call is dropped.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/Sound.h"

namespace Engine::Audio {

enum class Clocking { Realtime, GameTime };

class Output {
public:
    static constexpr int QueueCapacity = 512;        // commands between two pulls
    static constexpr double RingSeconds = 2.0;       // GameTime: how far the game may run ahead
    static constexpr double WaitLimitSeconds = 2.0;  // GameTime: longest wait for a recorder, or for the device to drain at the end

    Output(std::unique_ptr<AudioDevice> device, Clocking clocking);
    // Fades the sound out (the pause ramp), then closes the device, so that its thread ends before
    // the mixer and the end does not click.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Opens the device. False with a one-line reason; the output then plays nothing.
    bool Open(std::string* error);
    bool IsOpen() const { return _device && _device->IsOpen(); }
    bool IsNull() const { return !IsOpen() || _device->IsNull(); }
    Clocking clocking() const { return _clocking; }
    std::string DeviceName() const { return _device ? _device->Name() : "none"; }

    // Keeps `sound` for the life of the output and returns it for Play.
    const Sound* Add(Sound sound);

    // Returns the voice's handle (0 when dropped). `pitch` is the playback rate.
    uint32_t Play(const Sound* sound, float gain, float pitch = 1, bool loop = false, uint8_t priority = 0);
    // A continuous tone at `frequency` Hz (see VoiceKind::Tone).
    uint32_t PlayTone(float frequency, float gain, uint8_t priority = 255);
    void SetGain(uint32_t voice, float gain);
    void SetPitch(uint32_t voice, float pitch);
    void Stop(uint32_t voice);
    void StopAll();
    // Ramps everything to silence and holds the voices where they are, or resumes them.
    void SetPaused(bool paused);
    void SetMasterGain(float gain);

    // GameTime: renders up to `seconds` of game time after the start (the first call's time is the
    // start). Realtime: does nothing.
    void AdvanceTo(double seconds);
    int64_t framesRendered() const { return _rendered; }
    // Commands that found the queue full (the device stopped pulling).
    uint64_t droppedCommands() const { return _dropped.load(std::memory_order_relaxed); }
    // GameTime: frames rendered while the ring was full (the device fell behind).
    int64_t droppedFrames() const { return _droppedFrames; }

private:
    void Send(const Command& c);
    void Drain();
    void Pull(float* out, int frames); // the device's thread

    std::unique_ptr<AudioDevice> _device;
    Clocking _clocking;
    Mixer _mixer;
    std::deque<Sound> _sounds; // stable addresses
    uint32_t _nextVoice = 0;

    // Single-producer single-consumer ring of commands.
    std::vector<Command> _queue;
    std::atomic<uint32_t> _queueHead{0}, _queueTail{0};
    std::atomic<uint64_t> _dropped{0};

    // GameTime: the frames from the main thread to the device.
    std::vector<float> _ring;
    std::atomic<uint64_t> _ringWritten{0}, _ringRead{0};
    std::mutex _ringMutex; // only for the waits; held for a notify or a wake-up check
    std::condition_variable _ringChanged;
    std::atomic<bool> _closing{false};
    std::atomic<bool> _silent{false}; // Realtime: the mixer has ramped out after a pause
    std::vector<float> _chunk;
    bool _started = false;
    double _startSeconds = 0, _lastSeconds = 0;
    int64_t _rendered = 0;
    int64_t _droppedFrames = 0;
};

} // namespace Engine::Audio
