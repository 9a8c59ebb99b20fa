// Sound in the browser: the page's Web Audio context pulls the mixer through a script processor
// node (mono float at SampleRate, 1024 frames a pull), on the page's main thread between frames, as
// the desktop's SDL device pulls it on its own thread. Browsers start an audio context suspended
// until the player first touches, clicks or presses a key: it is resumed on that gesture.
#include <emscripten.h>

#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Sound.h"

namespace Engine::Audio {

namespace {

class WebAudioDevice;
WebAudioDevice* g_open = nullptr; // the page has one audio context; the open device feeds it

constexpr int kFrames = 1024;

// Creates the context and its processor node; false when the browser has no Web Audio.
EM_JS(int, gr_web_audio_open, (float* buffer, int frames, int rate), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var ctx;
    try { ctx = new Context({ sampleRate: rate }); } catch (e) { ctx = new Context(); }
    var node = ctx.createScriptProcessor(frames, 0, 1);
    node.onaudioprocess = function (e) {
        var out = e.outputBuffer.getChannelData(0);
        Module.grAudio.pulls++;
        if (!Module._gr_web_audio_fill(out.length)) { out.fill(0); return; }
        out.set(HEAPF32.subarray(buffer >> 2, (buffer >> 2) + out.length));
    };
    node.connect(ctx.destination);
    var resume = function () { if (Module.grAudio && !Module.grAudio.paused) Module.grAudio.ctx.resume(); };
    ['touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function (t) { document.addEventListener(t, resume, true); });
    Module.grAudio = { ctx: ctx, node: node, paused: false, resume: resume, pulls: 0 };
    return 1;
});

EM_JS(void, gr_web_audio_close, (), {
    var a = Module.grAudio;
    if (!a) return;
    a.node.onaudioprocess = null;
    a.node.disconnect();
    ['touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function (t) { document.removeEventListener(t, a.resume, true); });
    a.ctx.close();
    Module.grAudio = null;
});

EM_JS(void, gr_web_audio_pause, (int paused), {
    var a = Module.grAudio;
    if (!a) return;
    a.paused = !!paused;
    if (paused) a.ctx.suspend(); else a.ctx.resume();
});

EM_JS(int, gr_web_audio_rate, (), { return Module.grAudio ? Module.grAudio.ctx.sampleRate : 0; });

class WebAudioDevice final : public AudioDevice {
public:
    ~WebAudioDevice() override { Close(); }

    bool Open(Fill fill, std::string* error) override {
        if (_open) return true;
        if (g_open) {
            if (error) *error = "the page's audio is in use by another output";
            return false;
        }
        _buffer.assign(kFrames, 0.f);
        _fill = std::move(fill);
        if (!gr_web_audio_open(_buffer.data(), kFrames, SampleRate)) {
            if (error) *error = "this browser has no Web Audio";
            return false;
        }
        if (gr_web_audio_rate() != SampleRate) {
            // The mixer's pitch would be off: no sound rather than the wrong sound.
            if (error) *error = "the browser's audio runs at " + std::to_string(gr_web_audio_rate()) + " Hz, not " +
                                std::to_string(SampleRate);
            gr_web_audio_close();
            return false;
        }
        g_open = this;
        _open = true;
        return true;
    }
    void Close() override {
        if (!_open) return;
        gr_web_audio_close();
        g_open = nullptr;
        _open = false;
    }
    void Pause(bool paused) override {
        if (_open) gr_web_audio_pause(paused ? 1 : 0);
    }
    bool IsOpen() const override { return _open; }
    std::string Name() const override { return "webaudio"; }

    // One pull of the browser: `frames` samples into the buffer the page reads.
    bool FillBuffer(int frames) {
        if (frames > static_cast<int>(_buffer.size())) return false;
        _fill(_buffer.data(), frames);
        return true;
    }

private:
    Fill _fill;
    std::vector<float> _buffer;
    bool _open = false;
};

} // namespace

std::unique_ptr<AudioDevice> CreatePlatformAudioDevice() { return std::make_unique<WebAudioDevice>(); }

} // namespace Engine::Audio

extern "C" EMSCRIPTEN_KEEPALIVE int gr_web_audio_fill(int frames) {
    return Engine::Audio::g_open && Engine::Audio::g_open->FillBuffer(frames) ? 1 : 0;
}
