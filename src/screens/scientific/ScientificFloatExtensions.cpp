/*
 * Converts numbers and text to ScientificFloat, and rounds, randomises and formats such values.
 * Numbers are turned into decimal digits first and the prefix is read back from them, while both
 * text parsers answer unreadable input with zero. Round and FloorToInt share ScalePrefix and
 * change their argument in place through its setters, so its PropertyChanged subscribers are told.
 * For display, Beautify picks the scale, FormatDecimal writes the digits and PresentationPostFix
 * supplies the suffix. Random draws from one generator per engine run, which SetRandomSeed
 * restarts.
 */
#include "screens/scientific/ScientificFloatExtensions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "platform/core/Runtime.h"

namespace FloatingPoint {
namespace {

constexpr uint32_t DefaultSeed = 5489u;
constexpr const char* NotFinite = "Only finite numbers can be written as a scientific expression";

// Draws start over from the default seed in every engine run (the source is state of the run,
// Engine::RunState), so runs (and tests) repeat.
struct RandomState {
    std::mt19937 engine{DefaultSeed};
};
RandomState& Rng() { return Engine::RunState<RandomState>(); }

// "d.ddddddE±x" split into the float mantissa and the exponent, as the exponential notation
// prints them (six decimals).
template <class F>
ScientificFloat FromExponential(F value) {
    char buf[64];
    // 12345.678 prints as "1.234568e+04" and gives (1.234568, 4). Rounding is finished in the
    // text, with 9.9999999 becoming "1.000000e+01", so the mantissa is never below one, where the
    // constructor would throw.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 6);
    const std::string text(buf, r.ptr);
    const size_t e = text.find('e');
    float mantissa = 0.0f;
    std::from_chars(text.data(), text.data() + e, mantissa);
    const int exponent = std::atoi(text.c_str() + e + 1);
    return ScientificFloat(mantissa, exponent);
}

// from_chars does not accept a leading plus, hence the strip. The whole text must be consumed:
// "12x" returns false although `out` may already hold 12, so callers must use `out` only on
// success.
bool ParseFloat(std::string_view s, float& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The plus has to go here too, since ToString writes powers as "E+3". A number too large for an
// int counts as unreadable.
bool ParseInt(std::string_view s, int& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// `x` with at most `places` decimals, trailing zeros dropped, `groupSeparator` (0 = none) between
// thousands. Rounds from fifteen significant digits, half away from zero, as display formats do.
std::string FormatDecimal(double x, int places, char groupSeparator) {
    if (!std::isfinite(x)) return x != x ? "NaN" : (x < 0 ? "-Infinity" : "Infinity");
    places = std::max(places, 0);
    char buf[64];
    // Works on the magnitude; the sign is put back at the very end.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
    const std::string text(buf, r.ptr);
    const size_t ePos = text.find('e');
    std::string digits;
    for (size_t i = 0; i < ePos; ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i]))) digits.push_back(text[i]);
    // 1234.5 prints with exponent 3, so four digits stand before the point. 0.05 has exponent -2
    // and gives -1, meaning one zero between the point and the first digit.
    int intDigits = std::atoi(text.c_str() + ePos + 1) + 1; // digits before the point
    if (x == 0.0) { digits = "0"; intDigits = 1; }

    // Round at the last kept digit.
    const int keep = intDigits + places;
    // The first digit lies beyond the one that decides rounding, so the value cannot round up:
    // 0.001 with one place has keep = -1 and shows as 0.
    if (keep < 0) {
        digits = "0";
        intDigits = 1;
    } else if (keep < static_cast<int>(digits.size())) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        // The carry runs left through the nines. 9.96 with one place keeps "99", turns it into
        // "00" and gains a leading 1, so the number now has two digits before the point and shows
        // as 10.
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
            if (i >= 0) ++digits[i];
            else { digits.insert(digits.begin(), '1'); ++intDigits; }
        }
        // Nothing was kept and nothing rounded up, as with 0.4 at zero places.
        if (digits.empty()) { digits = "0"; intDigits = std::max(intDigits, 1); }
    }

    std::string whole, fraction;
    // Large values have more places than the fifteen digits held, so the rest is filled with
    // zeros.
    for (int i = 0; i < intDigits; ++i) whole.push_back(i < static_cast<int>(digits.size()) ? digits[i] : '0');
    for (int i = std::max(intDigits, 0); i < static_cast<int>(digits.size()) && i < intDigits + places; ++i)
        fraction.push_back(digits[i]);
    // Restores the zeros between the point and the first digit, which the digit string does not
    // contain: 0.05 has "5" here and needs "05".
    if (intDigits < 0) fraction = std::string(std::min(-intDigits, places), '0') + fraction;
    if (static_cast<int>(fraction.size()) > places) fraction.resize(places);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // For values below one `whole` is empty at this point and becomes "0".
    size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);

    if (groupSeparator) {
        std::string grouped;
        for (size_t i = 0; i < whole.size(); ++i) {
            // A separator goes wherever the number of digits still to come is a multiple of three:
            // 1234567 becomes 1,234,567.
            if (i > 0 && (whole.size() - i) % 3 == 0) grouped.push_back(groupSeparator);
            grouped.push_back(whole[i]);
        }
        whole = grouped;
    }
    // Keeps a small negative value that rounded away, such as -0.4 at zero places, from showing as
    // "-0".
    const bool isZero = whole == "0" && fraction.empty();
    return (x < 0 && !isZero ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

ScientificFloat& ScalePrefix(ScientificFloat& value, int digits, double (*cut)(double)) {
    // The power limits the decimals kept: 1.2345E+2 with three digits has k = 2 and rounds to
    // 1.23E+2, the whole number 123. At power 0 no decimals remain, so 2.7 rounds to 3.
    const int64_t k = std::min<int64_t>(digits, std::llabs(static_cast<int64_t>(value.Power())));
    const double scale = std::pow(10.0, static_cast<double>(k));
    const float prefix = static_cast<float>(cut(static_cast<double>(value.Prefix()) * scale) / scale);
    if (std::fabs(prefix) >= 10.0f && value.Power() < std::numeric_limits<int>::max()) {
        // 9.996 rounded to two places is 10.00: carry, so the prefix stays below ten.
        value.SetPrefix(prefix / 10.0f);
        // A carry passes through two setters, and PropertyChanged is raised for each.
        value.SetPower(value.Power() + 1);
    } else {
        value.SetPrefix(prefix);
    }
    return value;
}

// In the default rounding mode a half goes to the even neighbour, so 2.5 becomes 2, unlike in
// FormatDecimal.
double RoundNearest(double v) { return std::nearbyint(v); }
// Rounds towards minus infinity, so negative prefixes grow in magnitude.
double RoundDown(double v) { return std::floor(v); }

} // namespace

ScientificFloat Extensions::Scientify(float value) {
    if (!std::isfinite(value)) throw std::invalid_argument(NotFinite);
    // The smallest denormal of either sign counts as zero.
    if (std::fabs(value) <= std::numeric_limits<float>::denorm_min()) return ScientificFloat();
    return FromExponential(value);
}

ScientificFloat Extensions::Scientify(double value) {
    if (!std::isfinite(value)) throw std::invalid_argument(NotFinite);
    if (std::fabs(value) <= std::numeric_limits<double>::denorm_min()) return ScientificFloat();
    return FromExponential(value);
}

ScientificFloat Extensions::Scientify(uint64_t value) {
    if (value == 0) return ScientificFloat();
    std::string digits = std::to_string(value);
    int power = static_cast<int>(digits.size()) - 1;
    // Rounds on the decimal digits, so no precision is lost to a float beforehand: 12345678 keeps
    // "1234567", rounds up on the 8 and gives 1.234568 at power 7.
    if (digits.size() > 7) {
        const bool up = digits[7] >= '5';
        digits.resize(7);
        if (up) {
            int i = 6;
            for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
            if (i >= 0) ++digits[i];
            else { digits = "1000000"; ++power; }
        }
    }
    const std::string mantissa = digits.substr(0, 1) + "." + digits.substr(1);
    float prefix = 0.0f;
    std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), prefix);
    return ScientificFloat(prefix, power);
}

ScientificFloat Extensions::Scientify(int64_t value) {
    if (value >= 0) return Scientify(static_cast<uint64_t>(value));
    // Negated as an unsigned number, because the magnitude of the lowest int64_t does not fit the
    // signed type.
    const ScientificFloat magnitude = Scientify(static_cast<uint64_t>(0) - static_cast<uint64_t>(value));
    return ScientificFloat(-magnitude.Prefix(), magnitude.Power());
}

ScientificFloat Extensions::ParseScientificFloat(const std::string& s) {
    // Plain digits only: a sign, point, space or exponent makes the whole text read as zero.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return ScientificFloat();
    // A leading zero would make the prefix fall below one.
    const size_t first = s.find_first_not_of('0');
    if (first == std::string::npos) return ScientificFloat();
    const std::string_view digits(s.data() + first, s.size() - first);
    float v = 0.0f;
    if (!ParseFloat(digits.substr(0, std::min<size_t>(6, digits.size())), v)) return ScientificFloat();
    const int length = static_cast<int>(digits.size());
    // At most six digits enter the prefix and the rest are cut off, not rounded: "1234567" gives
    // 1.23456 at power 6. A short "42" is divided by 10 and gives 4.2 at power 1.
    const int shift = std::min(5, length - 1);
    return ScientificFloat(v / static_cast<float>(std::pow(10.0, shift)), length - 1);
}

ScientificFloat Extensions::ParseScientificFloatString(const std::string& s) {
    std::string lower = s;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const size_t e = lower.find('e');
    float prefix = 0.0f;
    int power = 0;
    // Without an 'e' the whole text is the prefix and the power stays 0.
    if (!ParseFloat(std::string_view(lower).substr(0, e), prefix)) return ScientificFloat();
    if (e != std::string::npos && !ParseInt(std::string_view(lower).substr(e + 1), power)) return ScientificFloat();
    // "inf"/"nan" read as floats but are no amount; a prefix outside [1, 10) ("0.5E+3", "25E+0",
    // written by hand or by another version) is normalised here, with the power kept in range,
    // instead of reaching the constructor, which throws for a prefix below 1.
    if (prefix == 0.0f || !std::isfinite(prefix)) return ScientificFloat();
    // "0.5E+3" has shift -1 and becomes 5E+2; "25E+0" has shift 1 and becomes 2.5E+1.
    const int shift = static_cast<int>(std::floor(std::log10(std::fabs(static_cast<double>(prefix)))));
    // Tested by subtracting from the limit, since adding the shift first could itself overflow. A
    // power that would leave the int range gives zero.
    if ((shift > 0 && power > std::numeric_limits<int>::max() - shift) ||
        (shift < 0 && power < std::numeric_limits<int>::min() - shift))
        return ScientificFloat();
    double scaled = static_cast<double>(prefix) / std::pow(10.0, shift);
    power += shift;
    float normalised = static_cast<float>(scaled);
    if (std::fabs(normalised) >= 10.0f) {
        if (power == std::numeric_limits<int>::max()) return ScientificFloat();
        normalised /= 10.0f;
        ++power;
    }
    // An inexact log or division can leave the prefix just under one, where the constructor would
    // throw.
    if (std::fabs(normalised) < 1.0f) normalised = std::copysign(1.0f, normalised);
    return ScientificFloat(normalised, power);
}

ScientificFloat Extensions::Random(const ScientificFloat& value, float min, float max) {
    // Edges given the wrong way round are swapped rather than handed to the draw unordered.
    const float lo = std::min(1.0f - min, 1.0f + max), hi = std::max(1.0f - min, 1.0f + max);
    // Closed interval: the upper edge can be drawn as well.
    std::uniform_real_distribution<float> dist(lo, std::nextafter(hi, std::numeric_limits<float>::max()));
    // The factor lies between 1 - min and 1 + max: a min of 0.1 and a max of 0.2 scale the value
    // by 0.9 to 1.2.
    float factor = dist(Rng().engine);
    // The range was widened by one float step to include the upper edge, so a draw past that edge
    // is pulled back.
    factor = std::min(factor, hi);
    return value * ScientificFloat(factor);
}

void Extensions::SetRandomSeed(uint32_t seed) {
    Rng().engine.seed(seed);
}

ScientificFloat& Extensions::Round(ScientificFloat& value, int digits) { return ScalePrefix(value, digits, RoundNearest); }

ScientificFloat& Extensions::FloorToInt(ScientificFloat& value, int digits) { return ScalePrefix(value, digits, RoundDown); }

// Unlike the explicit conversion to double, this logs nothing, and a power that is too large gives
// infinity.
double Extensions::ToDouble(const ScientificFloat& value) {
    return static_cast<double>(value.Prefix()) * std::pow(10.0, static_cast<double>(value.Power()));
}

std::string Extensions::Beautify(const ScientificFloat& value, int decimalPlaces) {
    // Below power 3 the value is shown as a whole number without a suffix. The separator still
    // matters, since 999.6 rounds up to "1,000".
    if (value.Power() < 3) return FormatDecimal(ToDouble(value), 0, ',');
    // The remainder of the power moves one to three digits before the point: 1.2345E+7 is shown as
    // 12.345, and with two places becomes "12.35m".
    const double shown = static_cast<double>(value.Prefix()) * std::pow(10.0, value.Power() % 3);
    // Removes the noise of the float prefix before the final rounding, which also means that no
    // more than three decimals can appear.
    const double rounded = std::nearbyint(shown * 1000.0) / 1000.0;
    return FormatDecimal(rounded, decimalPlaces, 0) + PresentationPostFix(value.Power());
}

std::string Extensions::PresentationPostFix(int power) {
    const int g = power / 3;
    switch (g) {
    case 0: return "";
    case 1: return "k";
    case 2: return "m";
    case 3: return "b";
    case 4: return "t";
    default: break;
    }
    // Negative powers have no suffix.
    if (g < 0) return "";
    // Two letters from "aa": the last counts 0..25, the leading ones count the wraps of the last.
    std::string out(1, static_cast<char>('a' + (g - 5) % 26));
    int lead = (g - 5) / 26;
    // The loop body runs at least once, so even a lead of 0 writes an 'a': power 15 gives "aa",
    // power 18 "ab" and power 93 "ba".
    do {
        out.insert(out.begin(), static_cast<char>('a' + lead % 26));
        lead /= 26;
    } while (lead > 0);
    return out;
}

} // namespace FloatingPoint
