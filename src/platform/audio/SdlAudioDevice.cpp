#include <SDL2/SDL.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/DiskRecording.h"
#include "platform/audio/Sound.h"

namespace Engine::Audio {

namespace {

class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice(int bufferFrames, std::function<void()> opened) : _bufferFrames(bufferFrames), _opened(std::move(opened)) {}
    ~SdlAudioDevice() override { Close(); }

    bool Open(Fill fill, std::string* error) override {
        if (_device) return true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error) *error = std::string("SDL audio init failed: ") + SDL_GetError();
            return false;
        }
        _fill = std::move(fill);
        SDL_AudioSpec want{};
        want.freq = SampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = static_cast<Uint16>(_bufferFrames);
        want.callback = &SdlAudioDevice::Callback;
        want.userdata = this;
        _driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
        // The disk driver records into the file named as the device; naming it here keeps that file
        // the one whose pre-roll Close drops (see DiskRecording.h).
        _file = IsRecorder() ? DiskAudioFile() : std::filesystem::path();
        const std::string fileName = _file.string();
        _pulledBytes = 0;
        _held = false;
        // No changes allowed: SDL converts to whatever the hardware takes. The disk driver takes
        // the format as asked, so what the callback writes is what lands in its file.
        SDL_AudioSpec have{};
        _device = SDL_OpenAudioDevice(IsRecorder() ? fileName.c_str() : nullptr, 0, &want, &have, 0);
        if (!_device) {
            if (error) *error = std::string("no audio device: ") + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        if (_opened) _opened();
        SDL_PauseAudioDevice(_device, 0);
        return true;
    }

    void Close() override {
        if (!_device) return;
        SDL_CloseAudioDevice(_device); // waits for the device's thread; the disk driver closes its file
        _device = 0;
        // What the disk driver wrote before the first pull is silence the program never played.
        if (IsRecorder()) DropLeadingSilence(_file, _pulledBytes.load());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // A recorder is held by its callback writing silence, so every byte in its file went through
    // the callback and is counted; SDL's own pause would write silence no one counts.
    void Pause(bool paused) override {
        if (!_device) return;
        if (IsRecorder()) _held = paused;
        else SDL_PauseAudioDevice(_device, paused ? 1 : 0);
    }
    bool IsOpen() const override { return _device != 0; }
    bool IsRecorder() const override { return _driver == "disk"; }
    std::string Name() const override { return "SDL " + _driver; }

private:
    static void Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        if (self->_held.load()) std::memset(stream, 0, static_cast<size_t>(bytes));
        else self->_fill(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)));
        self->_pulledBytes.fetch_add(static_cast<uint64_t>(bytes));
    }

    int _bufferFrames;
    std::function<void()> _opened;
    Fill _fill;
    SDL_AudioDeviceID _device = 0;
    std::string _driver;
    std::filesystem::path _file;             // a recorder's file
    std::atomic<uint64_t> _pulledBytes{0};   // handed to the driver by the callback
    std::atomic<bool> _held{false};          // a paused recorder
};

} // namespace

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(int bufferFrames) { return std::make_unique<SdlAudioDevice>(bufferFrames, nullptr); }

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(int bufferFrames, std::function<void()> opened) {
    return std::make_unique<SdlAudioDevice>(bufferFrames, std::move(opened));
}

std::unique_ptr<AudioDevice> CreatePlatformAudioDevice() { return CreateSdlAudioDevice(); }

} // namespace Engine::Audio
