#pragma once
// Where the mixed sound goes: a small interface, so that the SDL device, the null device and a
// browser's audio context sit side by side behind Audio (Audio.h).
//
// A device pulls: once open it calls `fill` from its own thread (or the browser's audio callback)
// for mono float frames at SampleRate, until Close. Pause(true) stops the pulls (the device plays
// silence, which a recorder records); Pause(false) resumes them.
#include <functional>
#include <memory>
#include <string>

namespace Engine::Audio {

class AudioDevice {
public:
    // Writes `frames` mono samples; runs on the device's thread, must not allocate or block long.
    using Fill = std::function<void(float* out, int frames)>;

    virtual ~AudioDevice() = default;
    // False with a one-line reason when no sound can be played.
    virtual bool Open(Fill fill, std::string* error) = 0;
    virtual void Close() = 0;
    virtual void Pause(bool paused) = 0;
    virtual bool IsOpen() const = 0;
    // True for a device that plays nothing (headless, --mute): Audio then drops every command.
    virtual bool IsNull() const { return false; }
    // True for a device that records instead of playing (SDL's disk driver): one that takes frames
    // as fast as they come and must not miss one, so a game-time output waits for it.
    virtual bool IsRecorder() const { return false; }
    virtual std::string Name() const = 0;
};

// Plays nothing, opens always, never calls `fill`.
class NullAudioDevice final : public AudioDevice {
public:
    bool Open(Fill, std::string*) override {
        _open = true;
        return true;
    }
    void Close() override { _open = false; }
    void Pause(bool) override {}
    bool IsOpen() const override { return _open; }
    bool IsNull() const override { return true; }
    std::string Name() const override { return "null"; }

private:
    bool _open = false;
};

// The platform's sound output: SDL's audio device on the desktop, the browser's Web Audio in the
// web build (platform/web/audio/WebAudioDevice.cpp).
std::unique_ptr<AudioDevice> CreatePlatformAudioDevice();

// SDL's audio device (SDL_OpenAudioDevice): float mono at SampleRate, `bufferFrames` per pull.
// The driver is SDL's choice, or SDL_AUDIODRIVER's (tests use "disk" or "dummy"). On the disk
// driver the device records what it pulls into SDL_DISKAUDIOFILE: exactly the pulled frames, from
// the first pull.
std::unique_ptr<AudioDevice> CreateSdlAudioDevice(int bufferFrames = 512);
// The same, with `opened` run between SDL's open and the start of the pulls: where a busy machine
// may hold the opening thread up while SDL's thread already runs (tests stand in for that).
std::unique_ptr<AudioDevice> CreateSdlAudioDevice(int bufferFrames, std::function<void()> opened);

} // namespace Engine::Audio
