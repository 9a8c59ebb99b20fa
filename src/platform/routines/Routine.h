#pragma once
// Resumable routines on C++20 coroutines: the engine's form of an iterator routine that yields waits.
//
//   Engine::Routine Blink(Engine::Ref<Light> l) {
//       while (true) {
//           co_yield Engine::WaitForSeconds(0.5f);   // scaled game time
//           co_yield nullptr;                          // one frame
//       }
//   }
//
// A Routine does nothing until stepped: MoveNext() runs it to its next co_yield (or its end) and
// Current() tells what it waits for. Hosts (Component::StartCoroutine, the keyed controller) step it.
// Each routine remembers where it was written (owner class and routine name, from the compiler's
// name of the function), which keyed controllers use to derive a key shared by every run.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <variant>

namespace Engine {

class Coroutine;
using CoroutineHandle = std::shared_ptr<Coroutine>;

struct WaitForSeconds { float seconds; explicit WaitForSeconds(float s) : seconds(s) {} };
struct WaitForSecondsRealtime { float seconds; explicit WaitForSecondsRealtime(float s) : seconds(s) {} };
struct WaitUntil { std::function<bool()> predicate; explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {} };
struct WaitWhile { std::function<bool()> predicate; explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {} };
struct WaitForEndOfFrame {};
struct WaitForFixedUpdate {};

// A custom wait: the routine resumes in the first frame in which keepWaiting() is false.
class CustomYieldInstruction {
public:
    virtual ~CustomYieldInstruction() = default;
    virtual bool keepWaiting() = 0;
};

class Routine;

// What a routine yielded. monostate = wait one frame.
using YieldInstruction = std::variant<std::monostate, WaitForSeconds, WaitForSecondsRealtime, WaitUntil, WaitWhile,
                                      WaitForEndOfFrame, WaitForFixedUpdate,
                                      std::shared_ptr<CustomYieldInstruction>, std::shared_ptr<Routine>,
                                      CoroutineHandle>;

class Routine {
public:
    struct promise_type {
        YieldInstruction current;
        std::exception_ptr error;
        const char* function = "";

        Routine get_return_object(std::source_location loc = std::source_location::current()) {
            function = loc.function_name();
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        std::suspend_always yield_value(std::nullptr_t) { current = std::monostate{}; return {}; }
        std::suspend_always yield_value(WaitForSeconds w) { current = w; return {}; }
        std::suspend_always yield_value(WaitForSecondsRealtime w) { current = w; return {}; }
        std::suspend_always yield_value(WaitUntil w) { current = std::move(w); return {}; }
        std::suspend_always yield_value(WaitWhile w) { current = std::move(w); return {}; }
        std::suspend_always yield_value(WaitForEndOfFrame w) { current = w; return {}; }
        std::suspend_always yield_value(WaitForFixedUpdate w) { current = w; return {}; }
        std::suspend_always yield_value(std::shared_ptr<CustomYieldInstruction> w) { current = std::move(w); return {}; }
        // A nested routine: runs to its end before this one goes on.
        std::suspend_always yield_value(Routine&& nested);
        // A started coroutine: this one goes on when that one has ended.
        std::suspend_always yield_value(CoroutineHandle c) { current = std::move(c); return {}; }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(o._h), _name(std::move(o._name)) { o._h = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { Destroy(); _h = o._h; o._h = {}; _name = std::move(o._name); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Destroy(); }

    bool valid() const { return static_cast<bool>(_h); }
    explicit operator bool() const { return valid(); }
    bool done() const { return !_h || _h.done(); }

    // Runs to the next yield. Returns false when the routine has ended. Rethrows an exception
    // thrown by the routine's body.
    bool MoveNext();
    const YieldInstruction& Current() const;

    // "Owner::Method" style name of the function that made this routine ("" when unknown).
    std::string FunctionName() const;
    // Class that defines the routine ("" for free functions and lambdas).
    std::string OwnerClass() const;
    // Name of the routine method ("" when unknown).
    std::string MethodName() const;
    // Overrides the recorded name (for routines made by generic helpers).
    void SetName(std::string owner, std::string method) { _name = {std::move(owner), std::move(method)}; _named = true; }

private:
    void Destroy() { if (_h) { _h.destroy(); _h = {}; } }
    Handle _h{};
    std::pair<std::string, std::string> _name;
    bool _named = false;
};

inline std::suspend_always Routine::promise_type::yield_value(Routine&& nested) {
    current = std::make_shared<Routine>(std::move(nested));
    return {};
}

// A routine started on a host. Hold the handle to stop it or to wait for it.
class Coroutine {
public:
    bool done() const { return _done; }
    bool stopped() const { return _stopped; }
private:
    friend class RoutineScheduler;
    bool _done = false;
    bool _stopped = false;
};

} // namespace Engine
