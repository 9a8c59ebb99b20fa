#include <SDL2/SDL.h>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Sound.h"

namespace Engine::Audio {

namespace {

class SdlAudioDevice final : public AudioDevice {
public:
    explicit SdlAudioDevice(int bufferFrames) : _bufferFrames(bufferFrames) {}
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
        // No changes allowed: SDL converts to whatever the hardware takes.
        SDL_AudioSpec have{};
        _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!_device) {
            if (error) *error = std::string("no audio device: ") + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        _driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
        SDL_PauseAudioDevice(_device, 0);
        return true;
    }

    void Close() override {
        if (!_device) return;
        SDL_CloseAudioDevice(_device); // waits for the device's thread
        _device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void Pause(bool paused) override {
        if (_device) SDL_PauseAudioDevice(_device, paused ? 1 : 0);
    }
    bool IsOpen() const override { return _device != 0; }
    bool IsRecorder() const override { return _driver == "disk"; }
    std::string Name() const override { return "SDL " + _driver; }

private:
    static void Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<SdlAudioDevice*>(user);
        self->_fill(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)));
    }

    int _bufferFrames;
    Fill _fill;
    SDL_AudioDeviceID _device = 0;
    std::string _driver;
};

} // namespace

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(int bufferFrames) {
    return std::make_unique<SdlAudioDevice>(bufferFrames);
}

std::unique_ptr<AudioDevice> CreatePlatformAudioDevice() { return CreateSdlAudioDevice(); }

} // namespace Engine::Audio
