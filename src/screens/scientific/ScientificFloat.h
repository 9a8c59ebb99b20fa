#pragma once
// A number far beyond the integer types: a decimal mantissa ("prefix", magnitude in [1, 10) for
// every non-zero value, carrying the sign) times ten to a decimal exponent ("power").
//
//   ScientificFloat coins(2.5f, 4);          // 25 000
//   coins = coins + 1000;                    // ints, floats, doubles and 64-bit values convert
//   Extensions::Beautify(coins, 2);          // "26k"
//
// Copies carry the value only: PropertyChanged subscribers stay with the object they subscribed to,
// and assigning a new value to an object raises nothing (only the Prefix/Power setters do).
// Arithmetic works on prefixes as 32-bit floats, so about seven significant digits survive.
// Main thread only.
#include <cstdint>
#include <string>

#include "platform/core/Event.h"

namespace FloatingPoint {

class ScientificFloat {
public:
    // Zero, (0, 0).
    ScientificFloat() = default;
    // Normalised: (25, 0) becomes (2.5, 1). A prefix whose magnitude is below 1 is accepted only when
    // it is an exact power of ten (0.01 becomes (1, -2)); any other throws std::invalid_argument
    // "Prefix of a scientific expression should be higher than 1!".
    ScientificFloat(float prefix, int power);

    // Conversions (see Extensions::Scientify): seven significant digits of the value.
    ScientificFloat(float value);          // NOLINT(google-explicit-constructor): numbers convert
    ScientificFloat(double value);         // NOLINT
    ScientificFloat(int value);            // NOLINT
    ScientificFloat(int64_t value);        // NOLINT
    ScientificFloat(uint64_t value);       // NOLINT

    ScientificFloat(const ScientificFloat& other) : _prefix(other._prefix), _power(other._power) {}
    ScientificFloat& operator=(const ScientificFloat& other) {
        _prefix = other._prefix;
        _power = other._power;
        return *this;
    }

    float Prefix() const { return _prefix; }
    int Power() const { return _power; }
    // Raw setters: no normalisation. Raise PropertyChanged when the value differs.
    void SetPrefix(float prefix);
    void SetPower(int power);

    // Raised when Prefix or Power is set to a different value.
    Engine::Event<> PropertyChanged;

    static ScientificFloat Zero() { return ScientificFloat(); }
    static ScientificFloat MaxValue();
    // The smallest positive magnitude, not the most negative value.
    static ScientificFloat MinValue();

    // 2.5E+3, 1.5E-2, 0E+0.
    std::string ToString() const;

    // Value as a double; a value that does not fit logs "<value> cannot be converted to double.
    // Overflow" to the engine's error log and gives 0.
    explicit operator double() const;
    // The value truncated towards zero; out of range (negative or too large) logs "<value> cannot be
    // converted to ulong. Overflow" and gives 0.
    explicit operator uint64_t() const;

    friend ScientificFloat operator+(const ScientificFloat& a, const ScientificFloat& b);
    friend ScientificFloat operator-(const ScientificFloat& a, const ScientificFloat& b);
    friend ScientificFloat operator*(const ScientificFloat& a, const ScientificFloat& b);
    // Throws std::domain_error when `b` is zero.
    friend ScientificFloat operator/(const ScientificFloat& a, const ScientificFloat& b);
    friend ScientificFloat operator%(const ScientificFloat& a, const ScientificFloat& b);

    // Ordering compares powers first, then prefixes: it is the order of magnitudes for values of
    // mixed sign. Two zeros are equal whatever their powers.
    friend bool operator==(const ScientificFloat& a, const ScientificFloat& b);
    friend bool operator!=(const ScientificFloat& a, const ScientificFloat& b) { return !(a == b); }
    friend bool operator>(const ScientificFloat& a, const ScientificFloat& b);
    friend bool operator<(const ScientificFloat& a, const ScientificFloat& b);
    friend bool operator>=(const ScientificFloat& a, const ScientificFloat& b) { return a == b || a > b; }
    friend bool operator<=(const ScientificFloat& a, const ScientificFloat& b) { return a == b || a < b; }

    static ScientificFloat Max(const ScientificFloat& a, const ScientificFloat& b) { return a > b ? a : b; }
    static ScientificFloat Min(const ScientificFloat& a, const ScientificFloat& b) { return a > b ? b : a; }

    // A value from a prefix of any finite magnitude and a wide power: never throws. Powers beyond
    // the 32-bit range saturate (too large: MaxValue with the sign; too small: zero).
    static ScientificFloat FromParts(double prefix, int64_t power);

private:
    struct Raw {};
    ScientificFloat(Raw, float prefix, int power) : _prefix(prefix), _power(power) {}

    float _prefix = 0.0f;
    int _power = 0;
};

} // namespace FloatingPoint
