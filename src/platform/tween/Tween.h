#pragma once
// Tweens: values animated over time, advanced once per frame after the routines.
//
//   Tween::To([&] { return speed; }, [&](float v) { speed = v; }, 12.f, 0.5f)
//       ->SetEase(Ease::OutBack)->SetLoops(2, LoopType::Yoyo)->OnComplete([] { ... });
//
// A tween is created playing and starts counting from the frame it was made in: a 1 s tween made
// in frame N reaches its end in the first frame whose clock is 1 s later. Its start value is read
// from the getter when it first leaves its delay. Scaled tweens follow Time::deltaTime (they stand
// still at time scale 0); SetUpdate(true) makes them follow unscaled time.
//
// Ownership: the tween manager holds every playing tween; the shared handle returned here lets the
// caller control or kill it later, and outlives the tween harmlessly (IsActive() turns false).
// A tween with a target (SetTarget, or the Tweens:: shortcuts) dies silently, without callbacks,
// once its target object has been destroyed. Killing by target or id: Tween::Kill(target, complete).
#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/tween/Ease.h"

namespace Engine {

enum class LoopType {
    Restart, // every loop starts again from the start value
    Yoyo,    // odd loops play backwards
};

class Tween;
class Sequence;
template <class T> class Tweener;
using TweenPtr = std::shared_ptr<Tween>;
using SequencePtr = std::shared_ptr<Sequence>;
template <class T> using TweenerPtr = std::shared_ptr<Tweener<T>>;
using TweenCallback = std::function<void()>;

// Chainable settings. Each concrete tween type repeats them so that a chain keeps its type.
#define GR_TWEEN_CHAIN(Self)                                                                               \
    std::shared_ptr<Self> SetEase(Ease e) { _ease = e; return Me<Self>(); }                                 \
    /* loops: number of plays, -1 = endless (0 is taken as 1) */                                            \
    std::shared_ptr<Self> SetLoops(int loops, LoopType type = LoopType::Restart) { SetLoopsImpl(loops, type); return Me<Self>(); } \
    std::shared_ptr<Self> SetDelay(float seconds) { _delay = seconds > 0 ? seconds : 0; return Me<Self>(); } \
    /* true: follow unscaled time (keeps playing at time scale 0) */                                        \
    std::shared_ptr<Self> SetUpdate(bool ignoreTimeScale) { _ignoreTimeScale = ignoreTimeScale; return Me<Self>(); } \
    /* values are rounded to whole numbers */                                                               \
    std::shared_ptr<Self> SetSnapping(bool on) { _snapping = on; return Me<Self>(); }                       \
    /* the tween dies when `target` is destroyed and can be killed through it */                           \
    std::shared_ptr<Self> SetTarget(const Object* target) { SetTargetImpl(target); return Me<Self>(); }     \
    /* any identity to kill by (another tween, an owner) */                                                 \
    std::shared_ptr<Self> SetId(const void* id) { _id = id; return Me<Self>(); }                            \
    /* false: a completed tween stays (paused at its end) until killed, and can be restarted */             \
    std::shared_ptr<Self> SetAutoKill(bool on) { _autoKill = on; return Me<Self>(); }                       \
    std::shared_ptr<Self> OnStart(TweenCallback fn) { _onStart = std::move(fn); return Me<Self>(); }        \
    std::shared_ptr<Self> OnUpdate(TweenCallback fn) { _onUpdate = std::move(fn); return Me<Self>(); }      \
    std::shared_ptr<Self> OnStepComplete(TweenCallback fn) { _onStepComplete = std::move(fn); return Me<Self>(); } \
    std::shared_ptr<Self> OnComplete(TweenCallback fn) { _onComplete = std::move(fn); return Me<Self>(); }  \
    std::shared_ptr<Self> OnKill(TweenCallback fn) { _onKill = std::move(fn); return Me<Self>(); }

class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    GR_TWEEN_CHAIN(Tween)

    // --- control ---
    // Stops the tween for good. With `complete` it first jumps to its end, so OnComplete runs
    // (exactly once; an endless loop has no end and is only killed). OnKill runs last.
    void Kill(bool complete = false);
    // Jumps to the end and runs OnComplete (no effect on endless loops or finished tweens).
    void Complete();
    void Pause() { _paused = true; }
    void Play() { _paused = false; }
    void TogglePause() { _paused = !_paused; }
    // Back to the start value, delay included, and playing.
    void Restart();
    // Goes to `seconds` after the delay (loops included); pauses unless `andPlay`.
    void Goto(float seconds, bool andPlay = false);

    // --- state ---
    bool IsActive() const { return !_killed; }
    bool IsPlaying() const { return !_killed && !_paused && !_completeFired; }
    bool IsComplete() const { return _completeFired; }
    bool IsPaused() const { return _paused; }
    bool HasStarted() const { return _started; }
    int Loops() const { return _loops; }
    int CompletedLoops() const { return _completedLoops; }
    float Delay() const { return static_cast<float>(_delay); }
    // One loop, or all loops (infinity for endless loops); the delay is not included.
    float Duration(bool includeLoops = true) const;
    float Elapsed(bool includeLoops = true) const;
    // 0..1 of one loop or of all loops.
    float ElapsedPercentage(bool includeLoops = true) const;
    const void* target() const { return _targetKey; }
    const void* id() const { return _id; }
    Ease ease() const { return _ease; }
    bool ignoresTimeScale() const { return _ignoreTimeScale; }
    bool isInSequence() const { return _owner != nullptr; }

    // --- making tweens ---
    // Value tween of float, double, int, Vector2/3/4, Quaternion or Color between what the getter
    // returns at the start and `end`.
    template <class G, class S, class E>
    static auto To(G&& getter, S&& setter, const E& end, float duration);
    // Runs `fn` once `seconds` have passed (by default on unscaled time, as a timer would).
    static TweenPtr DelayedCall(float seconds, TweenCallback fn, bool ignoreTimeScale = true);

    // --- by target or id ---
    // Kills every tween whose target or id is `targetOrId` when the call begins (a next leg that a
    // completion starts keeps running); returns how many.
    static int Kill(const void* targetOrId, bool complete = false);
    static int Complete(const void* targetOrId);
    // Objects are keyed by their Object address, as SetTarget stores them (this matters for
    // classes with more than one base).
    static int Kill(const Object* target, bool complete = false) { return Kill(static_cast<const void*>(target), complete); }
    static int Complete(const Object* target) { return Complete(static_cast<const void*>(target)); }
    static bool IsTweening(const Object* target) { return IsTweening(static_cast<const void*>(target)); }
    static int KillAll(bool complete = false);
    static bool IsTweening(const void* targetOrId);
    // Tweens held by the manager (not counting those inside sequences).
    static int ActiveCount();

protected:
    Tween();
    template <class Self> std::shared_ptr<Self> Me() { return std::static_pointer_cast<Self>(shared_from_this()); }
    void SetLoopsImpl(int loops, LoopType type);
    void SetTargetImpl(const Object* target);

    // Called once, when the tween first leaves its delay (before OnStart): capture start values.
    virtual void Startup() {}
    // Shows position `p` (0..1, already oriented for yoyo) of the current loop.
    virtual void Render(float p, bool forward) = 0;
    // The loop `loop` has just been played to its end (sequences finish their timeline here).
    virtual void LoopEnded(int /*loop*/, bool /*forward*/) {}
    // Back to the start, start values shown.
    virtual void Rewind();
    void ResetCounters();
    static void MarkManagerDirty();

    // Shows the state `seconds` after creation (delay included), running callbacks on the way.
    void GotoElapsed(double seconds);
    double FullDuration() const; // delay + all loops; infinity for endless loops
    void MarkKilled();
    static void Track(const TweenPtr& t); // hands a new tween to the manager

    Ease _ease = Ease::OutQuad;
    LoopType _loopType = LoopType::Restart;
    int _loops = 1;
    double _delay = 0;
    double _duration = 0; // one loop
    double _elapsed = 0;  // delay included
    int _loop = 0;        // loop being played
    int _completedLoops = 0;
    long _createdFrame = 0;
    bool _ignoreTimeScale = false;
    bool _autoKill = true;
    bool _snapping = false;
    bool _started = false;
    bool _completeFired = false;
    bool _killed = false;
    bool _paused = false;
    bool _hasTarget = false;
    Ref<Object> _target;
    const void* _targetKey = nullptr;
    const void* _id = nullptr;
    Sequence* _owner = nullptr; // set while a sequence plays this tween
    TweenCallback _onStart, _onUpdate, _onStepComplete, _onComplete, _onKill;

private:
    friend class Sequence;
    friend struct TweenManagerAccess;
    // One frame of the manager's update.
    void Step(double dt, double unscaledDt, long frame);
};

// How a value type mixes and snaps.
template <class T> struct TweenTraits;
template <> struct TweenTraits<float> {
    static float Mix(const float& a, const float& b, float t) { return a + (b - a) * t; }
    static float Snap(float v) { return std::round(v); }
};
template <> struct TweenTraits<double> {
    static double Mix(const double& a, const double& b, float t) { return a + (b - a) * t; }
    static double Snap(double v) { return std::round(v); }
};
template <> struct TweenTraits<int> {
    static int Mix(const int& a, const int& b, float t) {
        return static_cast<int>(std::lround(static_cast<double>(a) + (static_cast<double>(b) - a) * t));
    }
    static int Snap(int v) { return v; }
};
template <> struct TweenTraits<Vector2> {
    static Vector2 Mix(const Vector2& a, const Vector2& b, float t) { return a + (b - a) * t; }
    static Vector2 Snap(Vector2 v) { return glm::round(v); }
};
template <> struct TweenTraits<Vector3> {
    static Vector3 Mix(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }
    static Vector3 Snap(Vector3 v) { return glm::round(v); }
};
template <> struct TweenTraits<Vector4> {
    static Vector4 Mix(const Vector4& a, const Vector4& b, float t) { return a + (b - a) * t; }
    static Vector4 Snap(Vector4 v) { return glm::round(v); }
};
template <> struct TweenTraits<Color> {
    // Colours are not clamped, so a Back ease may overshoot as for any value.
    static Color Mix(const Color& a, const Color& b, float t) {
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    static Color Snap(Color v) { return v; }
};
template <> struct TweenTraits<Quaternion> {
    static Quaternion Mix(const Quaternion& a, const Quaternion& b, float t) { return glm::slerp(a, b, t); }
    static Quaternion Snap(Quaternion v) { return v; }
};

// A tween of one value through a getter and a setter.
template <class T>
class Tweener final : public Tween {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;
    // Adjusts start and end once the start value is known (shortest-path rotations, paths).
    using Prepare = std::function<void(T& start, T& end)>;

    Tweener(Getter getter, Setter setter, T end, float duration)
        : _getter(std::move(getter)), _setter(std::move(setter)), _end(end) {
        _duration = duration > 0 ? duration : 0;
    }

    GR_TWEEN_CHAIN(Tweener<T>)

    // Starts from `start` instead of the getter's value.
    std::shared_ptr<Tweener> From(const T& start) { _from = start; _hasFrom = true; return Me<Tweener>(); }
    // New end value; takes effect from the next update.
    std::shared_ptr<Tweener> ChangeEndValue(const T& end) { _end = end; return Me<Tweener>(); }
    void SetPrepare(Prepare p) { _prepare = std::move(p); }

    const T& startValue() const { return _start; }
    const T& endValue() const { return _end; }

protected:
    void Startup() override {
        _start = _hasFrom ? _from : (_getter ? _getter() : T{});
        if (_prepare) _prepare(_start, _end);
    }
    void Render(float p, bool) override {
        T v = TweenTraits<T>::Mix(_start, _end, EaseEvaluate(_ease, p));
        if (_snapping) v = TweenTraits<T>::Snap(v);
        if (_setter) _setter(v);
    }

private:
    Getter _getter;
    Setter _setter;
    Prepare _prepare;
    T _start{};
    T _end{};
    T _from{};
    bool _hasFrom = false;
};

template <class G, class S, class E>
auto Tween::To(G&& getter, S&& setter, const E& end, float duration) {
    using T = std::decay_t<std::invoke_result_t<G>>;
    static_assert(sizeof(TweenTraits<T>) > 0, "no tween support for this value type");
    auto t = std::make_shared<Tweener<T>>(typename Tweener<T>::Getter(std::forward<G>(getter)),
                                          typename Tweener<T>::Setter(std::forward<S>(setter)),
                                          static_cast<T>(end), duration);
    Track(t);
    return t;
}

} // namespace Engine
