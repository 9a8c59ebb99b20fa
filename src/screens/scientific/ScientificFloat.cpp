/*
 * Builds, combines and compares decimal numbers held as a float prefix and an int power. Plain
 * numbers enter through Extensions::Scientify, while computed results go through FromParts, which
 * normalises them and handles powers outside the int range. Addition aligns both prefixes to the
 * smaller power, subtraction adds a negated operand, and division multiplies by an inverse. The
 * Raw constructor stores its parts unchecked, so whoever uses it must supply a prefix that is
 * already in range.
 */
#include "screens/scientific/ScientificFloat.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "platform/core/Debug.h"
#include "screens/scientific/ScientificFloatExtensions.h"

namespace FloatingPoint {
namespace {

constexpr const char* PrefixBelowOne = "Prefix of a scientific expression should be higher than 1!";
// Beyond this difference of powers the smaller operand does not show in a float prefix.
constexpr int64_t SignificantPowerGap = 30;

// operator+ asks for at most 10^30, which stays below the float limit of about 3.4e38.
float Pow10f(int64_t k) { return static_cast<float>(std::pow(10.0, static_cast<double>(k))); }

// A prefix that overflowed the float range is pinned just below ten.
float ClampPrefix(double p) {
    if (p >= static_cast<double>(FLT_MAX)) return 9.99f;
    if (p <= -static_cast<double>(FLT_MAX)) return -9.99f;
    return static_cast<float>(p);
}

} // namespace

ScientificFloat::ScientificFloat(float prefix, int power) {
    // A zero prefix discards the given power, so the result is the plain (0, 0).
    if (prefix == 0.0f) return;
    if (std::isnan(prefix)) throw std::invalid_argument(PrefixBelowOne);
    if (std::isinf(prefix)) prefix = ClampPrefix(prefix);
    float a = std::fabs(prefix);
    int64_t e = power;
    if (a >= 10.0f || a < 1.0f) {
        // Float arithmetic on purpose: 0.01f / (float)1e-2 is exactly 1, so an exact power of ten
        // below one normalises instead of falling a hair short of 1.
        const int k = static_cast<int>(std::trunc(static_cast<float>(std::log10(static_cast<double>(a)))));
        // 250 has k = 2 and becomes 2.5 with the power raised by 2. 0.05 has k = -1, becomes 0.5
        // and is rejected below.
        a = a / Pow10f(k);
        e += k;
        if (a >= 10.0f) { a /= 10.0f; ++e; } // the log rounded down across a power of ten
    }
    if (a < 1.0f) throw std::invalid_argument(PrefixBelowOne);
    *this = FromParts(prefix < 0 ? -a : a, e);
}

ScientificFloat ScientificFloat::FromParts(double prefix, int64_t power) {
    if (prefix == 0.0 || std::isnan(prefix)) return ScientificFloat();
    if (std::isinf(prefix)) prefix = ClampPrefix(prefix);
    const double a = std::fabs(prefix);
    if (a >= 10.0 || a < 1.0) {
        // Unlike the constructor's truncation, floor also brings prefixes below one into range:
        // 0.05 gives k = -2 and becomes 5 with the power lowered by 2.
        const int k = static_cast<int>(std::floor(std::log10(a)));
        prefix /= std::pow(10.0, k);
        power += k;
    }
    float p = static_cast<float>(prefix);
    // Rounding to float or an inexact log may leave the prefix a step outside [1, 10).
    while (std::fabs(p) >= 10.0f) { p /= 10.0f; ++power; }
    while (std::fabs(p) < 1.0f) { p *= 10.0f; --power; }
    // The power is still 64 bits wide here, so the sum of two large int powers arrives without
    // wrapping and can be compared with the limits before it is narrowed.
    if (power > INT_MAX) return p < 0 ? ScientificFloat(Raw{}, -9.99999f, INT_MAX) : MaxValue();
    if (power < INT_MIN) return ScientificFloat();
    return ScientificFloat(Raw{}, p, static_cast<int>(power));
}

ScientificFloat::ScientificFloat(float value) : ScientificFloat(Extensions::Scientify(value)) {}
ScientificFloat::ScientificFloat(double value) : ScientificFloat(Extensions::Scientify(value)) {}
// Widening the int selects the int64_t overload of Scientify explicitly.
ScientificFloat::ScientificFloat(int value) : ScientificFloat(Extensions::Scientify(static_cast<int64_t>(value))) {}
ScientificFloat::ScientificFloat(int64_t value) : ScientificFloat(Extensions::Scientify(value)) {}
ScientificFloat::ScientificFloat(uint64_t value) : ScientificFloat(Extensions::Scientify(value)) {}

void ScientificFloat::SetPrefix(float prefix) {
    if (prefix == _prefix) return;
    // Stored before the event is raised, so subscribers read the new value.
    _prefix = prefix;
    PropertyChanged.Raise();
}

void ScientificFloat::SetPower(int power) {
    if (power == _power) return;
    _power = power;
    PropertyChanged.Raise();
}

ScientificFloat ScientificFloat::MaxValue() { return ScientificFloat(Raw{}, 9.99999f, INT_MAX); }
ScientificFloat ScientificFloat::MinValue() { return ScientificFloat(Raw{}, 9.99999f, INT_MIN); }

std::string ScientificFloat::ToString() const {
    char buf[32];
    // Without a format, to_chars writes the shortest text that reads back as the same float,
    // independent of the locale.
    auto r = std::to_chars(buf, buf + sizeof buf, _prefix);
    std::string out(buf, r.ptr);
    // A negative power brings its own minus sign from to_string, so only the others need a plus.
    out += _power >= 0 ? "E+" : "E";
    out += std::to_string(_power);
    return out;
}

ScientificFloat::operator double() const {
    const double v = static_cast<double>(_prefix) * std::pow(10.0, static_cast<double>(_power));
    // Underflow does not end up here: with a power of -400, pow returns 0 and the result is 0
    // without a log entry.
    if (!std::isfinite(v)) {
        Engine::Debug::LogError(ToString() + " cannot be converted to double. Overflow");
        return 0.0;
    }
    return v;
}

ScientificFloat::operator uint64_t() const {
    const double v = static_cast<double>(_prefix) * std::pow(10.0, static_cast<double>(_power));
    // 2^64 is the first double past the range; anything above -1 truncates to a valid value.
    if (!std::isfinite(v) || v <= -1.0 || v >= 18446744073709551616.0) {
        Engine::Debug::LogError(ToString() + " cannot be converted to ulong. Overflow");
        return 0;
    }
    return v <= 0.0 ? 0 : static_cast<uint64_t>(v);
}

ScientificFloat operator+(const ScientificFloat& a, const ScientificFloat& b) {
    // Widened before subtracting, because the distance between two int powers can exceed an int.
    const int64_t gap = std::llabs(static_cast<int64_t>(a._power) - b._power);
    // Max compares powers first, so the operand with the larger power is returned even when it is
    // negative.
    if (gap > SignificantPowerGap) return ScientificFloat::Max(a, b);
    const int64_t m = std::min(a._power, b._power);
    // 2.5E+4 + 1E+3: m is 3, the prefixes become 25 and 1, and their sum 26 at power 3 is
    // normalised to 2.6E+4.
    const float pa = ClampPrefix(static_cast<double>(a._prefix) * Pow10f(a._power - m));
    const float pb = ClampPrefix(static_cast<double>(b._prefix) * Pow10f(b._power - m));
    const float s = pa + pb;
    if (s == 0.0f) return ScientificFloat();
    return ScientificFloat::FromParts(s, m);
}

ScientificFloat operator-(const ScientificFloat& a, const ScientificFloat& b) {
    const int64_t gap = std::llabs(static_cast<int64_t>(a._power) - b._power);
    if (gap > SignificantPowerGap) {
        if (a >= b) return a;
        return ScientificFloat(ScientificFloat::Raw{}, -b._prefix, b._power);
    }
    // Flipping the sign leaves the magnitude of the prefix unchanged, so b stays normalised
    // without another pass.
    return a + ScientificFloat(ScientificFloat::Raw{}, -b._prefix, b._power);
}

ScientificFloat operator*(const ScientificFloat& a, const ScientificFloat& b) {
    if (a._prefix == 0.0f || b._prefix == 0.0f) return ScientificFloat();
    // 4E+3 * 5E+2 gives prefix 20 at power 5, which FromParts turns into 2E+6.
    const float p = a._prefix * b._prefix;
    return ScientificFloat::FromParts(ClampPrefix(p), static_cast<int64_t>(a._power) + b._power);
}

ScientificFloat operator/(const ScientificFloat& a, const ScientificFloat& b) {
    // Tested before the divisor, so zero divided by zero gives zero instead of throwing.
    if (a._prefix == 0.0f) return ScientificFloat();
    if (b._prefix == 0.0f) throw std::domain_error("Attempted to divide by zero.");
    // Dividing 10 rather than 1 keeps the inverse prefix at 1 or above, and the extra -1 in the
    // power makes up for it: the inverse of 4E+3 is 2.5E-4.
    const ScientificFloat inverse = ScientificFloat::FromParts(10.0f / b._prefix, -static_cast<int64_t>(b._power) - 1);
    return a * inverse;
}

ScientificFloat operator%(const ScientificFloat& a, const ScientificFloat& b) {
    ScientificFloat q = a / b;
    // Only the prefix is cut to a whole number, not the value: a quotient below one counts as zero.
    if (q._power < 0) q._prefix = 0.0f;
    else q._prefix = std::trunc(q._prefix);
    // 7 % 2: the quotient 3.5 is cut to 3, leaving 7 - 6 = 1. 3 % 4: the quotient 7.5E-1 is cut to
    // 0, leaving 3.
    return a - b * q;
}

// Prefixes are compared exactly, so two results that differ only by float rounding are not equal.
bool operator==(const ScientificFloat& a, const ScientificFloat& b) {
    if (a._prefix == 0.0f && b._prefix == 0.0f) return true;
    return a._power == b._power && a._prefix == b._prefix;
}

bool operator>(const ScientificFloat& a, const ScientificFloat& b) {
    return a._power > b._power || (a._power == b._power && a._prefix > b._prefix);
}

bool operator<(const ScientificFloat& a, const ScientificFloat& b) {
    return a._power < b._power || (a._power == b._power && a._prefix < b._prefix);
}

} // namespace FloatingPoint
