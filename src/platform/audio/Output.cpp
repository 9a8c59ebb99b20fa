/*
 * Carries commands from the caller's thread to the mixer, and mixed frames on to the device. In
 * Realtime the device's pull drains the command queue and renders straight into its own buffer. In
 * GameTime AdvanceTo does both on the caller's thread, up to the time it is given, and the pull
 * only copies frames out of a ring. Queue and ring each have one writer and one reader that meet
 * through atomic counters; the mutex and condition variable serve only for waiting.
 */
#include "platform/audio/Output.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Engine::Audio {

Output::Output(std::unique_ptr<AudioDevice> device, Clocking clocking)
    : _device(std::move(device)), _clocking(clocking), _queue(QueueCapacity) {
    // Both threads index the ring modulo its size, so it is sized before the device can open.
    if (_clocking == Clocking::GameTime) {
        _ring.resize(static_cast<size_t>(RingSeconds * SampleRate));
        _chunk.resize(4096);
    }
}

// The pause travels through the queue like any command. In GameTime 960 frames are then rendered,
// twice the 480 a full ramp takes, before the wait for the ring to empty.
Output::~Output() {
    if (_device) {
        const bool sounding = IsOpen() && !_device->IsNull();
        if (sounding) SetPaused(true);
        // Realtime: the device's thread ramps the sound out within a few pulls.
        if (sounding && _clocking == Clocking::Realtime) {
            std::unique_lock<std::mutex> lock(_ringMutex);
            // Pull sets _silent once the mixer has ramped down; the limit keeps a device that no
            // longer pulls from holding up the destructor.
            _ringChanged.wait_for(lock, std::chrono::milliseconds(200), [&] { return _silent.load(); });
        }
        // GameTime: the ramp is rendered, and what was rendered reaches the device before it closes
        // (SDL drops what its thread has not pulled yet). A device that stops taking frames is not
        // waited for.
        if (sounding && _clocking == Clocking::GameTime && _started)
            AdvanceTo(_lastSeconds + 2.0 * Mixer::PauseRampFrames / SampleRate);
        if (sounding && _clocking == Clocking::GameTime) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(WaitLimitSeconds);
            std::unique_lock<std::mutex> lock(_ringMutex);
            for (;;) {
                // A turn of 100 ms in which the device read nothing ends the wait; one that is
                // slow but still reading has until the deadline.
                const uint64_t before = _ringRead.load(std::memory_order_acquire);
                const bool drained = _ringChanged.wait_for(lock, std::chrono::milliseconds(100), [&] {
                    return _ringRead.load(std::memory_order_acquire) == _ringWritten.load(std::memory_order_acquire);
                });
                if (drained || _ringRead.load(std::memory_order_acquire) == before ||
                    std::chrono::steady_clock::now() >= deadline)
                    break;
            }
        }
        // A GameTime pull loops until frames or this flag arrive, so it must be set before Close.
        _closing = true;
        {
            // A waiter holds the mutex from testing its condition until it sleeps. Passing through
            // the mutex here means the notice cannot fall between the two and be lost. AdvanceTo
            // and Pull do the same.
            std::lock_guard<std::mutex> lock(_ringMutex);
        }
        _ringChanged.notify_all();
        _device->Close();
    }
}

bool Output::Open(std::string* error) {
    if (!_device) {
        if (error) *error = "no audio device";
        return false;
    }
    _closing = false;
    // The callback captures this, so the object must stay at its address while the device is open.
    return _device->Open([this](float* out, int frames) { Pull(out, frames); }, error);
}

const Sound* Output::Add(Sound sound) {
    _sounds.push_back(std::move(sound));
    // Voices keep this pointer while they play, so adding further sounds must not move the earlier
    // ones.
    return &_sounds.back();
}

void Output::Send(const Command& c) {
    if (IsNull()) return;
    const uint32_t tail = _queueTail.load(std::memory_order_relaxed);
    const uint32_t head = _queueHead.load(std::memory_order_acquire);
    // The unsigned difference is the number of waiting commands, even after a counter wraps: tail
    // 1 and head 4294967295 give 2. A full queue drops the new command, so the caller never
    // blocks.
    if (tail - head >= QueueCapacity) {
        _dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    _queue[tail % QueueCapacity] = c;
    // The release store publishes the slot only after it is filled.
    _queueTail.store(tail + 1, std::memory_order_release);
}

void Output::Drain() {
    uint32_t head = _queueHead.load(std::memory_order_relaxed);
    const uint32_t tail = _queueTail.load(std::memory_order_acquire);
    for (; head != tail; ++head) _mixer.Apply(_queue[head % QueueCapacity]);
    // Slots go back to Send only after Apply has read them.
    _queueHead.store(head, std::memory_order_release);
}

uint32_t Output::Play(const Sound* sound, float gain, float pitch, bool loop, uint8_t priority) {
    if (IsNull() || !sound) return 0;
    Command c;
    c.type = Command::Play;
    // 0 means no voice, so a wrap skips it: after 4294967295 the first increment gives 0 and the
    // second 1.
    c.voice = ++_nextVoice ? _nextVoice : ++_nextVoice;
    c.sound = sound;
    c.kind = VoiceKind::Sample;
    c.gain = gain;
    c.pitch = pitch;
    c.loop = loop;
    c.priority = priority;
    // The handle is returned even if a full queue dropped the command; the mixer then ignores
    // later commands that name it.
    Send(c);
    return c.voice;
}

uint32_t Output::PlayTone(float frequency, float gain, uint8_t priority) {
    if (IsNull()) return 0;
    Command c;
    c.type = Command::Play;
    c.voice = ++_nextVoice ? _nextVoice : ++_nextVoice;
    c.kind = VoiceKind::Tone;
    c.gain = gain;
    c.pitch = frequency;
    c.priority = priority;
    Send(c);
    return c.voice;
}

void Output::SetGain(uint32_t voice, float gain) {
    Command c;
    c.type = Command::SetGain;
    c.voice = voice;
    c.gain = gain;
    // Handle 0 is what Play returns when it starts nothing, so callers may pass it on untested.
    if (voice) Send(c);
}

void Output::SetPitch(uint32_t voice, float pitch) {
    Command c;
    c.type = Command::SetPitch;
    c.voice = voice;
    c.pitch = pitch;
    if (voice) Send(c);
}

void Output::Stop(uint32_t voice) {
    Command c;
    c.type = Command::Stop;
    c.voice = voice;
    if (voice) Send(c);
}

void Output::StopAll() {
    Command c;
    c.type = Command::StopAll;
    Send(c);
}

void Output::SetPaused(bool paused) {
    Command c;
    c.type = paused ? Command::Pause : Command::Resume;
    Send(c);
}

void Output::SetMasterGain(float gain) {
    Command c;
    c.type = Command::SetMasterGain;
    c.gain = gain;
    Send(c);
}

void Output::AdvanceTo(double seconds) {
    if (_clocking != Clocking::GameTime || IsNull()) return;
    if (!_started) {
        _started = true;
        _startSeconds = seconds;
    }
    _lastSeconds = seconds;
    // Counting from the start time keeps rounding errors from adding up. Started at 10 s, a first
    // advance to 10.5 s at 48000 frames a second renders 24000 frames: five chunks of 4096 and one
    // of 3520. The starting call itself has target 0 and only drains the queue.
    const int64_t target = std::llround((seconds - _startSeconds) * SampleRate);
    Drain();
    const uint64_t capacity = _ring.size();
    while (_rendered < target) {
        const int frames = static_cast<int>(std::min<int64_t>(target - _rendered, static_cast<int64_t>(_chunk.size())));
        _mixer.Render(_chunk.data(), frames);
        // No room: a recorder is waited for (within a limit), so the recording misses nothing; a
        // device slower than the game (a sound card under a fixed step that runs flat out) never
        // holds the game back, and what does not fit is dropped.
        const uint64_t written = _ringWritten.load(std::memory_order_relaxed);
        auto full = [&] { return written + static_cast<uint64_t>(frames) - _ringRead.load(std::memory_order_acquire) > capacity; };
        if (full() && _device->IsRecorder()) {
            std::unique_lock<std::mutex> lock(_ringMutex);
            _ringChanged.wait_for(lock, std::chrono::duration<double>(WaitLimitSeconds), [&] { return !full(); });
        }
        if (full()) {
            _droppedFrames += frames;
        } else {
            for (int i = 0; i < frames; ++i) _ring[(written + static_cast<uint64_t>(i)) % capacity] = _chunk[static_cast<size_t>(i)];
            _ringWritten.store(written + static_cast<uint64_t>(frames), std::memory_order_release);
            {
                std::lock_guard<std::mutex> lock(_ringMutex);
            }
            _ringChanged.notify_all();
        }
        // Dropped frames count as rendered too, so later sound keeps to game time.
        _rendered += frames;
    }
}

void Output::Pull(float* out, int frames) {
    if (_clocking == Clocking::Realtime) {
        Drain();
        _mixer.Render(out, frames);
        if (_mixer.Silent() && !_silent.load()) {
            _silent = true;
            {
                std::lock_guard<std::mutex> lock(_ringMutex);
            }
            _ringChanged.notify_all();
        }
        return;
    }
    // GameTime: the device waits for the game's frames, so none is ever replaced by silence while
    // the game runs (a shutdown ends the wait).
    const uint64_t capacity = _ring.size();
    int done = 0;
    while (done < frames) {
        const uint64_t read = _ringRead.load(std::memory_order_relaxed);
        const uint64_t available = _ringWritten.load(std::memory_order_acquire) - read;
        if (available == 0) {
            if (_closing.load()) break;
            std::unique_lock<std::mutex> lock(_ringMutex);
            _ringChanged.wait_for(lock, std::chrono::milliseconds(100), [&] {
                return _closing.load() || _ringWritten.load(std::memory_order_acquire) != read;
            });
            continue;
        }
        const int take = static_cast<int>(std::min<uint64_t>(available, static_cast<uint64_t>(frames - done)));
        for (int i = 0; i < take; ++i) out[done + i] = _ring[(read + static_cast<uint64_t>(i)) % capacity];
        // The read counter moves only after the copy, since AdvanceTo may overwrite the slots as
        // soon as it sees the new value.
        _ringRead.store(read + static_cast<uint64_t>(take), std::memory_order_release);
        done += take;
        {
            std::lock_guard<std::mutex> lock(_ringMutex);
        }
        _ringChanged.notify_all();
    }
    // Something is left to fill only when closing cut the loop short.
    std::fill(out + done, out + frames, 0.f);
}

} // namespace Engine::Audio
