#pragma once
// One persistent player value: typed, with a dirty flag and a Changed event.
//
//   IntStat coins(0, 2147483647);
//   coins.Set(-5);              // clamped to 0; false: nothing changed
//   int n = coins.Get<int>();
//   coins.Get<float>();         // throws InvalidCastException: read a stat with its own type
//
// Get<T>/Set<T> must name the value type the stat holds (GetStatType()); any other type is a
// programming error and throws InvalidCastException (a std::bad_cast). Set returns true when the
// stored value changed; the change marks the stat dirty, which raises Changed. Main thread only.
#include <any>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "platform/core/Event.h"

namespace Kelmora::Plugins::KelStats::Models {

// A wrong type for a stat. The message is empty where the caller only needs the kind of error.
class InvalidCastException : public std::bad_cast {
public:
    InvalidCastException() = default;
    explicit InvalidCastException(std::string message) : _message(std::move(message)) {}
    const char* what() const noexcept override { return _message.c_str(); }
private:
    std::string _message;
};

// GetMin/GetMax asked for a type that has no range: "Given Type: {0} is NOT numerical".
class CustomStatException : public std::invalid_argument {
public:
    explicit CustomStatException(const std::string& typeName)
        : std::invalid_argument("Given Type: " + typeName + " is NOT numerical") {}
};

// A date-time as a tick count: 100 ns units since 0001-01-01 00:00:00.
struct DateTime {
    int64_t Ticks = 0;
    static constexpr int64_t MinTicks = 0;
    static constexpr int64_t MaxTicks = 3155378975999999999; // 9999-12-31 23:59:59.9999999
    static DateTime FromUnixMs(int64_t ms) { return {ms * 10000 + 621355968000000000}; }
    bool operator==(const DateTime&) const = default;
    // General date-time of the invariant culture: "MM/dd/yyyy HH:mm:ss".
    std::string ToString() const;
};

// How a stat is kept in the preference store.
enum class StatStorage { Bool, Int, Float, Long, Date, String, Json, Unsupported };

// Short name of a stat value type for messages ("int", "bool", "DateTime", ...).
std::string StatTypeName(const std::type_index& type);

class BaseStat {
public:
    virtual ~BaseStat() = default;

    // Raised when the stat becomes dirty (a Set that changed the value), and when a value taken
    // from the store replaces the current one (AdoptStored).
    Engine::Event<> Changed;

    bool IsDirty() const { return _isDirty; }
    // Stores the flag; raises Changed when it is set to true. Clearing it raises nothing.
    void SetIsDirty(bool value) {
        _isDirty = value;
        if (value) Changed.Raise();
    }

    template <class T> T Get() const { return std::any_cast<T>(GetBoxed(typeid(T))); }
    template <class T> bool Set(T value) { return SetBoxed(std::any(std::move(value))); }
    bool Set(const char* value) { return Set<std::string>(value); }

    // The value type the stat holds.
    virtual std::type_index GetStatType() const = 0;
    // Throws InvalidCastException (no message) when `type` is not GetStatType().
    virtual void ValidateType(const std::type_index& type) const {
        if (type != GetStatType()) throw InvalidCastException();
    }
    virtual StatStorage Storage() const { return StatStorage::Unsupported; }
    // The current value as log lines show it.
    virtual std::string ValueText() const = 0;

    // Takes the value of `stored` (a stat of the same kind, just read from the store) in place of
    // this one's, as a load does: unclamped and clean. Unlike a load the object stays, so the
    // Changed subscribers keep listening; Changed is raised when the value differs from the one
    // held. Returns whether it differed. A stat of another kind throws InvalidCastException.
    bool AdoptStored(const BaseStat& stored) {
        const bool changed = TakeValue(stored);
        _isDirty = false;
        if (changed) Changed.Raise();
        return changed;
    }

protected:
    // Each kind validates the requested type, then hands out or takes its value.
    virtual std::any GetBoxed(const std::type_info& requested) const = 0;
    virtual bool SetBoxed(std::any value) = 0;
    // Copies the value of `from` (same kind) without clamping; true when it differed.
    virtual bool TakeValue(const BaseStat& from) = 0;
    // Called by a kind after it stored a new value: marks dirty and reports the change.
    bool BaseSet() {
        SetIsDirty(true);
        return true;
    }

private:
    bool _isDirty = false;
};

} // namespace Kelmora::Plugins::KelStats::Models
