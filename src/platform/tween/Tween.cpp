#include "platform/tween/Tween.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/core/Runtime.h"
#include "platform/time/Time.h"

namespace Engine {

// The manager: every playing top-level tween, advanced in the Tweens phase of each frame.
struct TweenManagerAccess {
    static void Step(Tween& t, double dt, double udt, long frame) { t.Step(dt, udt, frame); }
    static bool Gone(const Tween& t) { return t._killed || t._owner != nullptr; }
    static bool Matches(const Tween& t, const void* key) {
        return !t._killed && !t._owner && key && (t._targetKey == key || t._id == key);
    }
};

namespace {
constexpr double kTimeEps = 1e-6; // absorbs drift of summed frame times at ends and loop turns

struct Manager {
    std::vector<TweenPtr> tweens;
    Runtime* hooked = nullptr; // runtime whose frame loop drives us
    bool dirty = false;        // some tween was killed or moved into a sequence
};
// The run's tweens (Engine::RunState): they never outlive the run that made them.
Manager& TheManager() { return RunState<Manager>(); }

void Compact() {
    if (!TheManager().dirty) return;
    TheManager().dirty = false;
    auto& v = TheManager().tweens;
    v.erase(std::remove_if(v.begin(), v.end(), [](const TweenPtr& t) { return TweenManagerAccess::Gone(*t); }), v.end());
}

void UpdateAll() {
    // Double precision: 50 frames of 0.02 s must add up to a full second.
    const double dt = Time::S().deltaTime;
    const double udt = Time::S().unscaledDeltaTime;
    const long frame = Time::frameCount();
    // Tweens made by callbacks during this pass wait for the next frame (the size is fixed here);
    // raw pointers stay valid because nothing is removed before Compact.
    const size_t n = TheManager().tweens.size();
    for (size_t i = 0; i < n; ++i) TweenManagerAccess::Step(*TheManager().tweens[i], dt, udt, frame);
    Compact();
}

void EnsureHooked() {
    Runtime& rt = Runtime::Get();
    if (TheManager().hooked == &rt) return;
    TheManager() = Manager{};
    TheManager().hooked = &rt;
    rt.AddHook(Phase::Tweens, UpdateAll);
}

// Applies `fn` to every top-level tween matching `key` when the call begins: a tween that a
// completion callback starts on the same target (the next leg of a chain) is left running.
template <class F>
int ForMatching(const void* key, F&& fn) {
    if (!key) return 0;
    int count = 0;
    const size_t n = TheManager().tweens.size();
    for (size_t i = 0; i < n; ++i) {
        TweenPtr t = TheManager().tweens[i]; // keep alive across callbacks
        if (TweenManagerAccess::Matches(*t, key)) { fn(*t); ++count; }
    }
    return count;
}
} // namespace

Tween::Tween() { _createdFrame = Runtime::Current() ? Time::frameCount() : 0; }

void Tween::Track(const TweenPtr& t) {
    EnsureHooked();
    TheManager().tweens.push_back(t);
}

void Tween::SetLoopsImpl(int loops, LoopType type) {
    _loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    _loopType = type;
}

void Tween::SetTargetImpl(const Object* target) {
    _target = Ref<Object>(const_cast<Object*>(target));
    _hasTarget = target != nullptr;
    _targetKey = target;
}

double Tween::FullDuration() const {
    if (_loops < 0 && _duration > 0) return std::numeric_limits<double>::infinity();
    return _delay + _duration * std::max(1, _loops);
}

float Tween::Duration(bool includeLoops) const {
    if (!includeLoops) return static_cast<float>(_duration);
    if (_loops < 0 && _duration > 0) return std::numeric_limits<float>::infinity();
    return static_cast<float>(_duration * std::max(1, _loops));
}

float Tween::Elapsed(bool includeLoops) const {
    double e = std::max(0.0, _elapsed - _delay);
    if (_completeFired) e = _duration * std::max(1, _loops);
    if (!includeLoops && _duration > 0) e = _completeFired ? _duration : e - _duration * _loop;
    return static_cast<float>(e);
}

float Tween::ElapsedPercentage(bool includeLoops) const {
    if (_completeFired) return 1.f;
    if (_duration <= 0) return 0.f;
    if (includeLoops) {
        if (_loops < 0) return 0.f;
        return std::min(1.f, Elapsed(true) / static_cast<float>(_duration * _loops));
    }
    return std::min(1.f, Elapsed(false) / static_cast<float>(_duration));
}

void Tween::MarkKilled() {
    if (_killed) return;
    _killed = true;
    TheManager().dirty = true;
    if (_onKill) {
        auto fn = std::move(_onKill); // a handler that kills again must not re-enter
        fn();
    }
}

void Tween::Kill(bool complete) {
    if (_killed) return;
    if (complete) Complete();
    MarkKilled();
}

void Tween::Complete() {
    if (_killed || _completeFired || (_loops < 0 && _duration > 0)) return;
    _elapsed = FullDuration();
    GotoElapsed(_elapsed);
}

void Tween::MarkManagerDirty() { TheManager().dirty = true; }

void Tween::Rewind() {
    if (_started) Render(0.f, true);
    ResetCounters();
}

void Tween::ResetCounters() {
    _elapsed = 0;
    _loop = 0;
    _completedLoops = 0;
    _completeFired = false;
}

void Tween::Restart() {
    if (_killed) return;
    Rewind();
    _paused = false;
}

void Tween::Goto(float seconds, bool andPlay) {
    if (_killed) return;
    double target = _delay + std::max(0.0, static_cast<double>(seconds));
    if (target < _elapsed || _completeFired) Rewind();
    _elapsed = std::min(target, FullDuration());
    GotoElapsed(_elapsed);
    _paused = !andPlay;
}

void Tween::GotoElapsed(double t) {
    if (_killed) return;
    if (t + kTimeEps < _delay) return;
    if (!_started) {
        _started = true;
        Startup();
        if (_onStart) _onStart();
        if (_killed) return;
    }
    const double local = std::max(0.0, t - _delay);
    const int loops = _loops < 0 ? -1 : std::max(1, _loops);
    bool complete = false;
    int loop;
    double frac;
    if (_duration <= 0) {
        complete = true; // nothing to animate: straight to the end
        loop = std::max(1, loops) - 1;
        frac = 1;
    } else if (loops > 0 && local + kTimeEps >= _duration * loops) {
        complete = true;
        loop = loops - 1;
        frac = 1;
    } else {
        double l = std::floor((local + kTimeEps) / _duration);
        loop = static_cast<int>(std::min(l, static_cast<double>(std::numeric_limits<int>::max() - 1)));
        frac = std::clamp((local - l * _duration) / _duration, 0.0, 1.0);
    }
    if (_duration > 0) {
        while (_loop < loop) { // each loop passed in this step ends in turn
            bool fwd = !(_loopType == LoopType::Yoyo && (_loop % 2) == 1);
            LoopEnded(_loop, fwd);
            ++_loop;
            ++_completedLoops;
            if (_onStepComplete) _onStepComplete();
            if (_killed) return;
        }
        if (loop < _loop) _loop = loop; // a backwards seek inside a sequence
    }
    const bool forward = !(_loopType == LoopType::Yoyo && (_loop % 2) == 1);
    const float p = static_cast<float>(forward ? frac : 1.0 - frac);
    Render(p, forward);
    if (_onUpdate) _onUpdate();
    if (_killed) return;
    if (complete && !_completeFired) {
        _completeFired = true;
        _completedLoops = std::max(1, loops);
        if (_onStepComplete) _onStepComplete();
        if (_killed) return;
        if (_onComplete) _onComplete();
        if (_autoKill && !_owner) MarkKilled();
    }
}

void Tween::Step(double dt, double unscaledDt, long frame) {
    if (_killed || _owner || _paused || _completeFired) return;
    if (_hasTarget && !_target.IsAlive()) { // the target was destroyed: drop without callbacks
        _onKill = nullptr;
        MarkKilled();
        return;
    }
    // The frame a tween is made in does not count towards it.
    if (frame != _createdFrame) _elapsed += _ignoreTimeScale ? unscaledDt : dt;
    GotoElapsed(_elapsed);
}

TweenPtr Tween::DelayedCall(float seconds, TweenCallback fn, bool ignoreTimeScale) {
    // A float tween of nothing whose completion is the call.
    auto t = std::make_shared<Tweener<float>>(nullptr, nullptr, 0.f, seconds);
    t->SetEase(Ease::Linear)->SetUpdate(ignoreTimeScale)->OnComplete(std::move(fn));
    Track(t);
    return t;
}

int Tween::Kill(const void* key, bool complete) {
    return ForMatching(key, [&](Tween& t) { t.Kill(complete); });
}

int Tween::Complete(const void* key) {
    return ForMatching(key, [](Tween& t) { t.Complete(); });
}

int Tween::KillAll(bool complete) {
    int count = 0;
    const size_t n = TheManager().tweens.size(); // as for Kill(target): not the ones callbacks start
    for (size_t i = 0; i < n; ++i) {
        TweenPtr t = TheManager().tweens[i];
        if (TweenManagerAccess::Gone(*t)) continue;
        t->Kill(complete);
        ++count;
    }
    return count;
}

bool Tween::IsTweening(const void* key) {
    for (auto& t : TheManager().tweens)
        if (TweenManagerAccess::Matches(*t, key) && !t->_completeFired) return true;
    return false;
}

int Tween::ActiveCount() {
    int n = 0;
    for (auto& t : TheManager().tweens)
        if (!TweenManagerAccess::Gone(*t)) ++n;
    return n;
}

} // namespace Engine
