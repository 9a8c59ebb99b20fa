#pragma once
// The mixer: a fixed set of voices summed into one mono stream, with no allocation while it renders.
//
//   Mixer mixer;
//   mixer.Apply({.type = Command::Play, .voice = 1, .sound = &coin, .gain = 0.4f, .pitch = 1.2f});
//   mixer.Render(out, 480);
//
// Clicks: every change of level is a ramp. A voice fades in over StartRampFrames, fades out over
// StopRampFrames when stopped (StealRampFrames when its slot is taken for a newer sound), a gain or
// pitch change glides, a sample's last EndFadeFrames are faded, and pausing ramps the master level
// down before the voices hold still (and up again on resume).
// Clipping: the sum passes a peak limiter with an instant attack, so no output sample ever exceeds
// LimiterCeiling, whatever is playing.
// The mixer itself is single-threaded: Audio (Audio.h) feeds it commands through a queue from the
// main thread and runs it on the device's thread (or on the main thread by game time).
#include <array>
#include <cstdint>

#include "platform/audio/Sound.h"

namespace Engine::Audio {

// What a voice plays: a sample, or a continuous tone (a few harmonics and a little noise) whose
// frequency follows the pitch, as an engine's hum does.
enum class VoiceKind : uint8_t { Sample, Tone };

struct Command {
    enum Type : uint8_t { Play, SetGain, SetPitch, Stop, StopAll, Pause, Resume, SetMasterGain };
    Type type = Play;
    uint32_t voice = 0;           // the handle the caller chose for Play (never 0)
    const Sound* sound = nullptr; // Play of a Sample: must outlive the voice
    VoiceKind kind = VoiceKind::Sample;
    float gain = 1;               // Play, SetGain, SetMasterGain
    float pitch = 1;              // Play, SetPitch: playback rate of a sample, frequency in Hz of a tone
    bool loop = false;            // Play of a Sample
    uint8_t priority = 0;         // Play: when every voice is busy the lowest priority, then the oldest, is taken
};

class Mixer {
public:
    static constexpr int Voices = 12;           // sounds at once
    static constexpr int StartRampFrames = 96;  // 2 ms
    static constexpr int StopRampFrames = 240;  // 5 ms
    static constexpr int StealRampFrames = 96;  // 2 ms
    static constexpr int GlideFrames = 480;     // 10 ms for gain changes
    static constexpr int EndFadeFrames = 64;
    static constexpr int PauseRampFrames = 480; // 10 ms
    static constexpr float LimiterCeiling = 0.8f;
    static constexpr float LimiterReleaseSeconds = 0.08f;

    Mixer();

    // Takes one command; called between renders.
    void Apply(const Command& c);
    // Writes `frames` mono samples.
    void Render(float* out, int frames);

    // For tests and the debug panel.
    int ActiveVoices() const;    // voices sounding, fading ones included
    int LiveVoices() const;      // voices not fading out
    bool IsPlaying(uint32_t voice) const;
    bool Paused() const { return _paused; }
    // Paused and ramped all the way down: closing the device now cannot click.
    bool Silent() const { return _paused && _masterLevel <= 0; }
    float LimiterGain() const { return _limiterGain; }

private:
    struct Voice {
        uint32_t id = 0;   // 0: free
        VoiceKind kind = VoiceKind::Sample;
        const Sound* sound = nullptr;
        double position = 0;   // sample frame (Sample) or phase 0..1 (Tone)
        float pitch = 1;       // target rate / frequency
        float currentPitch = 1;
        float gain = 0, target = 0, step = 0; // linear ramp of the level
        bool loop = false;
        bool stopping = false; // free once the level reaches 0
        uint8_t priority = 0;
        uint64_t started = 0;  // order of Play, for stealing the oldest
        uint32_t noise = 1;    // the tone's noise generator
    };
    Voice* Find(uint32_t id);
    const Voice* Find(uint32_t id) const;
    Voice* TakeSlot(uint8_t priority);
    static void RampTo(Voice& v, float target, int frames);
    float Next(Voice& v);

    // Twice the voices: a stolen voice fades out in its slot while the newer one starts in another.
    std::array<Voice, Voices * 2> _voices{};
    uint64_t _plays = 0;
    float _master = 1;
    float _masterLevel = 1, _masterTarget = 1; // pause ramp times master gain
    bool _paused = false;
    float _limiterGain = 1;
    float _limiterRelease = 0; // per-sample release factor
};

} // namespace Engine::Audio
