#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio {

namespace {
constexpr double TwoPi = 6.283185307179586;
// One-pole glide of a pitch: about 50 ms to settle, so an engine's hum slides instead of stepping.
const float PitchGlide = static_cast<float>(1.0 - std::exp(-1.0 / (0.05 * SampleRate)));
} // namespace

Mixer::Mixer() {
    _limiterRelease = static_cast<float>(std::exp(-1.0 / (LimiterReleaseSeconds * SampleRate)));
}

Mixer::Voice* Mixer::Find(uint32_t id) {
    if (id == 0) return nullptr;
    for (auto& v : _voices)
        if (v.id == id) return &v;
    return nullptr;
}

const Mixer::Voice* Mixer::Find(uint32_t id) const { return const_cast<Mixer*>(this)->Find(id); }

void Mixer::RampTo(Voice& v, float target, int frames) {
    v.target = target;
    v.step = frames > 0 ? (target - v.gain) / static_cast<float>(frames) : target - v.gain;
}

// A free slot for a new voice. When Voices are live, the lowest priority (then the oldest) live
// voice fades out fast in its slot and the new one takes another slot. If every slot is busy
// (many steals within a few milliseconds) the fading voice nearest silence is cut.
Mixer::Voice* Mixer::TakeSlot(uint8_t priority) {
    if (LiveVoices() >= Voices) {
        Voice* victim = nullptr;
        for (auto& v : _voices) {
            if (!v.id || v.stopping) continue;
            if (!victim || v.priority < victim->priority || (v.priority == victim->priority && v.started < victim->started))
                victim = &v;
        }
        if (!victim || victim->priority > priority) return nullptr; // everything playing matters more
        victim->stopping = true;
        RampTo(*victim, 0, StealRampFrames);
    }
    for (auto& v : _voices)
        if (!v.id) return &v;
    Voice* quietest = nullptr;
    for (auto& v : _voices)
        if (v.stopping && (!quietest || std::abs(v.gain) < std::abs(quietest->gain))) quietest = &v;
    return quietest;
}

void Mixer::Apply(const Command& c) {
    switch (c.type) {
    case Command::Play: {
        if (c.voice == 0 || (c.kind == VoiceKind::Sample && (!c.sound || c.sound->samples.empty()))) return;
        if (Voice* old = Find(c.voice)) *old = Voice{}; // a handle names one voice
        Voice* v = TakeSlot(c.priority);
        if (!v) return;
        *v = Voice{};
        v->id = c.voice;
        v->kind = c.kind;
        v->sound = c.sound;
        v->pitch = v->currentPitch = std::max(c.pitch, 0.f);
        v->loop = c.loop;
        v->priority = c.priority;
        v->started = ++_plays;
        v->noise = 0x9E3779B9u ^ c.voice;
        RampTo(*v, std::max(c.gain, 0.f), StartRampFrames);
        break;
    }
    case Command::SetGain:
        if (Voice* v = Find(c.voice); v && !v->stopping) RampTo(*v, std::max(c.gain, 0.f), GlideFrames);
        break;
    case Command::SetPitch:
        if (Voice* v = Find(c.voice)) v->pitch = std::max(c.pitch, 0.f);
        break;
    case Command::Stop:
        if (Voice* v = Find(c.voice); v && !v->stopping) {
            v->stopping = true;
            RampTo(*v, 0, StopRampFrames);
        }
        break;
    case Command::StopAll:
        for (auto& v : _voices)
            if (v.id && !v.stopping) {
                v.stopping = true;
                RampTo(v, 0, StopRampFrames);
            }
        break;
    case Command::Pause:
        _paused = true;
        break;
    case Command::Resume:
        _paused = false;
        break;
    case Command::SetMasterGain:
        _master = std::clamp(c.gain, 0.f, 1.f);
        break;
    }
}

float Mixer::Next(Voice& v) {
    float s = 0;
    v.currentPitch += (v.pitch - v.currentPitch) * PitchGlide;
    if (v.kind == VoiceKind::Tone) {
        double ph = v.position * TwoPi;
        s = static_cast<float>((std::sin(ph) + 0.45 * std::sin(2 * ph) + 0.22 * std::sin(3 * ph) + 0.1 * std::sin(4 * ph)) / 1.6);
        v.noise = v.noise * 1664525u + 1013904223u;
        s += 0.03f * (static_cast<float>(v.noise >> 8) / 8388608.f - 1.f);
        v.position += v.currentPitch / SampleRate;
        v.position -= std::floor(v.position);
    } else {
        const auto& buf = v.sound->samples;
        const size_t n = buf.size();
        size_t i = static_cast<size_t>(v.position);
        if (i >= n) {
            if (!v.loop) {
                v.id = 0;
                return 0;
            }
            v.position = std::fmod(v.position, static_cast<double>(n));
            i = static_cast<size_t>(v.position);
        }
        const float frac = static_cast<float>(v.position - static_cast<double>(i));
        const float a = buf[i];
        const float b = i + 1 < n ? buf[i + 1] : (v.loop ? buf[0] : 0.f);
        s = a + (b - a) * frac;
        if (!v.loop && n - i < static_cast<size_t>(EndFadeFrames)) s *= static_cast<float>(n - i) / EndFadeFrames;
        v.position += v.currentPitch;
    }
    // The level ramps towards its target; a stopping voice frees its slot at silence.
    if (v.gain != v.target) {
        v.gain += v.step;
        if ((v.step > 0 && v.gain > v.target) || (v.step < 0 && v.gain < v.target) || v.step == 0) v.gain = v.target;
    }
    float out = s * v.gain;
    if (v.stopping && v.gain <= 0) v.id = 0;
    return out;
}

void Mixer::Render(float* out, int frames) {
    const float masterStep = 1.f / PauseRampFrames;
    for (int f = 0; f < frames; ++f) {
        // The pause ramp: the voices keep moving while the level falls, then hold still.
        _masterTarget = _paused ? 0.f : _master;
        if (_masterLevel < _masterTarget) _masterLevel = std::min(_masterTarget, _masterLevel + masterStep);
        else if (_masterLevel > _masterTarget) _masterLevel = std::max(_masterTarget, _masterLevel - masterStep);
        if (_paused && _masterLevel <= 0) {
            out[f] = 0;
            continue;
        }
        float sum = 0;
        for (auto& v : _voices)
            if (v.id) sum += Next(v);
        sum *= _masterLevel;
        // Peak limiter, instant attack: the envelope is never below the sample, so the output never
        // exceeds the ceiling; the release lets the level come back over LimiterReleaseSeconds.
        const float peak = std::abs(sum);
        _limiterGain = std::min(1.f, _limiterGain / _limiterRelease);
        if (peak * _limiterGain > LimiterCeiling) _limiterGain = LimiterCeiling / peak;
        out[f] = sum * _limiterGain;
    }
}

int Mixer::ActiveVoices() const {
    int n = 0;
    for (auto& v : _voices) n += v.id != 0;
    return n;
}

int Mixer::LiveVoices() const {
    int n = 0;
    for (auto& v : _voices) n += v.id != 0 && !v.stopping;
    return n;
}

bool Mixer::IsPlaying(uint32_t voice) const {
    const Voice* v = Find(voice);
    return v && !v->stopping;
}

} // namespace Engine::Audio
