#include <SDL2/SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Sound.h"

namespace Engine::Audio {

namespace {

// The file a disk-driver run records into: SDL_DISKAUDIOFILE, else SDL's default.
std::string DiskAudioFile() {
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    return file && *file ? file : "sdlaudio.raw";
}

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
        _held = false;
        // SDL opens every device paused, and its disk driver writes a buffer of silence to its file
        // per turn of the device's thread until the device is started (and may write one more
        // while it closes): how many depends on how busy the machine is, and they would shift the
        // recording. So the disk driver writes to /dev/null and keeps the pace, and the device
        // records what the callback hands it: the file starts at the first pull and holds every
        // pulled frame, nothing else.
        if (IsRecorder()) {
            const std::string file = DiskAudioFile();
            _record = std::fopen(file.c_str(), "wb");
            if (!_record) {
                if (error) *error = "cannot write the sound recording " + file + ": " + std::strerror(errno);
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                return false;
            }
        }
        // No changes allowed: SDL converts to whatever the hardware takes.
        SDL_AudioSpec have{};
        _device = SDL_OpenAudioDevice(IsRecorder() ? "/dev/null" : nullptr, 0, &want, &have, 0);
        if (!_device) {
            if (error) *error = std::string("no audio device: ") + SDL_GetError();
            CloseRecord();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        if (_opened) _opened();
        SDL_PauseAudioDevice(_device, 0);
        return true;
    }

    void Close() override {
        if (!_device) return;
        SDL_CloseAudioDevice(_device); // waits for the device's thread
        _device = 0;
        CloseRecord();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // A recorder is held by its callback writing silence, which it records: SDL's own pause would
    // play silence past the recording.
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
        // A recording that cannot be written (a full disk) stops where it failed.
        if (self->_record && std::fwrite(stream, 1, static_cast<size_t>(bytes), self->_record) != static_cast<size_t>(bytes)) {
            std::fclose(self->_record);
            self->_record = nullptr;
        }
    }

    void CloseRecord() {
        if (_record) std::fclose(_record);
        _record = nullptr;
    }

    int _bufferFrames;
    std::function<void()> _opened;
    Fill _fill;
    SDL_AudioDeviceID _device = 0;
    std::string _driver;
    std::FILE* _record = nullptr;   // a recorder's file; written on the device's thread only while it runs
    std::atomic<bool> _held{false}; // a paused recorder
};

} // namespace

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(int bufferFrames) { return std::make_unique<SdlAudioDevice>(bufferFrames, nullptr); }

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(int bufferFrames, std::function<void()> opened) {
    return std::make_unique<SdlAudioDevice>(bufferFrames, std::move(opened));
}

std::unique_ptr<AudioDevice> CreatePlatformAudioDevice() { return CreateSdlAudioDevice(); }

} // namespace Engine::Audio
