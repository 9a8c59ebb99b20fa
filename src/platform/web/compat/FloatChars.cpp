/*
 * Turns floating-point values into text and back on top of snprintf, strtof and strtod. On the way
 * out, a finite value is either formatted by snprintf alone or reduced to its shortest digits and
 * an exponent, from which scientific and fixed texts are built; the result is copied to the
 * caller's range in one checked step. On the way in, a matcher first measures how much of the
 * input belongs to the number, and only that piece reaches the C parser. No values are kept
 * between calls.
 */
#include "platform/web/compat/FloatChars.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

namespace Engine::FloatChars {

namespace {

// Writes all of the text or nothing: when the range is too short it stays untouched and `last`
// comes back with value_too_large. No terminating zero is written, so the returned ptr is the only
// mark of the end.
ToResult Put(char* first, char* last, const std::string& text) {
    if (static_cast<size_t>(last - first) < text.size()) return {last, std::errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

// A float is compared at float precision, so 0.1f is satisfied by "0.1" and does not need the
// longer digits of its value as a double.
bool ReadsBack(const char* text, double value, bool isFloat) {
    if (isFloat) return std::strtof(text, nullptr) == static_cast<float>(value);
    return std::strtod(text, nullptr) == value;
}

// The shortest decimal digits of |value| that read back exactly, and the decimal exponent of the
// first digit: 0.0123 -> "123", -2.
void ShortestDigits(double value, bool isFloat, std::string& digits, int& exponent) {
    char buf[64];
    int maxPrecision = isFloat ? 9 : 17;
    // Precision p prints p + 1 significant digits, so the search runs from 1 digit up to 9 for a
    // float or 17 for a double, which is enough to identify any finite value. Counting upwards
    // makes the first match the shortest.
    for (int p = 0; p < maxPrecision; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p, value);
        if (ReadsBack(buf, value, isFloat)) break;
    }
    // buf: d[.ddd]e±XX
    const char* e = std::strchr(buf, 'e');
    digits.clear();
    // Drops the decimal point: 1500 is printed as "1.5e+03", which gives the digits "15" and, from
    // the text after the 'e', the exponent 3.
    for (const char* c = buf; c < e; ++c)
        if (std::isdigit(static_cast<unsigned char>(*c))) digits += *c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    exponent = std::atoi(e + 1);
}

std::string Scientific(const std::string& digits, int exponent) {
    std::string out(1, digits[0]);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out + exp;
}

std::string Fixed(double magnitude, const std::string& digits, int exponent) {
    int n = static_cast<int>(digits.size());
    // With "123" and exponent -2, one zero goes between the point and the digits: "0.0123".
    if (exponent < 0) return "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    if (n <= exponent + 1) {
        // An integer: every text of this length reads back, and the standard takes the one
        // closest to the value, which is the value's exact digits.
        char exact[400]; // a double's integer part has at most 309 digits
        // 1e23 has the single digit "1", yet this prints 99999999999999991611392, the exact value
        // of the nearest double.
        std::snprintf(exact, sizeof exact, "%.0f", magnitude);
        return exact;
    }
    // The point falls inside the digits: "12345" with exponent 2 becomes "123.45".
    return digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
}

// "inf", "-inf", "nan", "-nan", or "" for a finite value.
std::string NonFinite(double value) {
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // A NaN compares false with everything, so its sign has to be read with signbit.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    return "";
}

} // namespace

namespace {
// The shortest text: plain (no format given) takes the shorter of fixed and scientific; General
// takes fixed text for exponents -4 to 5 and scientific otherwise, as the desktop library does.
ToResult Shortest(char* first, char* last, double value, bool isFloat, Format format, bool plain) {
    if (auto nf = NonFinite(value); !nf.empty()) return Put(first, last, nf);
    // signbit also sees the minus of negative zero, which is written as "-0". The steps below work
    // on the magnitude and put this sign in front.
    std::string sign = std::signbit(value) ? "-" : "";
    // Once widened to double, a subnormal float is a normal number, and "%a" would write the
    // smallest one as "1p-149" where this branch gives "0.000002p-126".
    if (format == Format::Hex && isFloat && value != 0 && std::fabs(value) < 1.17549435e-38) {
        // A subnormal float is written as the float's own fraction over 2^-126: 0.xxxxxxp-126.
        float f = static_cast<float>(std::fabs(value));
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        char hex[16];
        // The fraction has 23 bits; shifting it left by one fills 24 bits, exactly six hex digits.
        std::snprintf(hex, sizeof hex, "%06x", (bits & 0x7fffffu) << 1);
        std::string fraction = hex;
        while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
        return Put(first, last, sign + "0." + fraction + "p-126");
    }
    if (format == Format::Hex) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%a", std::fabs(value));
        std::string text = buf + 2; // without "0x"
        return Put(first, last, sign + text);
    }
    // Zero has no leading nonzero digit to take an exponent from, so it is answered before the
    // digit search. Hex zero has already left through "%a".
    if (value == 0) return Put(first, last, sign + (format == Format::Scientific ? "0e+00" : "0"));
    std::string digits;
    int exponent = 0;
    ShortestDigits(std::fabs(value), isFloat, digits, exponent);
    std::string sci = Scientific(digits, exponent), fixed = Fixed(std::fabs(value), digits, exponent);
    switch (format) {
    case Format::Scientific: return Put(first, last, sign + sci);
    case Format::Fixed: return Put(first, last, sign + fixed);
    default:
        // 1000 stays "1000" because "1e+03" is longer, but 100000 becomes "1e+05". With General
        // given explicitly, the rule below keeps 100000 in fixed form.
        if (plain) return Put(first, last, sign + (sci.size() < fixed.size() ? sci : fixed));
        // The desktop library's rule for the shortest general text: fixed from 1e-4 up to below 1e6.
        return Put(first, last, sign + (exponent >= -4 && exponent < 6 ? fixed : sci));
    }
}
} // namespace

ToResult ToChars(char* first, char* last, double value, bool isFloat) {
    return Shortest(first, last, value, isFloat, Format::General, true);
}

ToResult ToChars(char* first, char* last, double value, bool isFloat, Format format) {
    return Shortest(first, last, value, isFloat, format, false);
}

ToResult ToChars(char* first, char* last, double value, bool isFloat, Format format, int precision) {
    (void)isFloat;
    if (auto nf = NonFinite(value); !nf.empty()) return Put(first, last, nf);
    // As in printf, a negative precision counts as not given, which means 6.
    if (precision < 0) precision = 6;
    const char* conv = format == Format::Scientific ? "%.*e" : format == Format::Fixed ? "%.*f" : format == Format::Hex ? "%.*a" : "%.*g";
    // The first snprintf only measures and the second writes. The string has one extra byte for
    // the terminating zero, cut off again by the resize.
    int n = std::snprintf(nullptr, 0, conv, precision, value);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), conv, precision, value);
    text.resize(static_cast<size_t>(n));
    if (format == Format::Hex) {
        // Searching for the prefix copes with a sign before it: "-0x1.8p+1" becomes "-1.8p+1".
        size_t x = text.find("0x");
        if (x != std::string::npos) text.erase(x, 2);
    }
    return Put(first, last, text);
}

namespace {

// `word` must be lower case, since only the input is folded. The end is tested before each read,
// because the input need not be zero-terminated.
bool StartsWithNoCase(const char* p, const char* last, const char* word) {
    for (; *word; ++word, ++p)
        if (p == last || std::tolower(static_cast<unsigned char>(*p)) != *word) return false;
    return true;
}

// Length of the longest prefix of [p, last) that matches the from_chars pattern, 0 when none.
size_t MatchLength(const char* first, const char* last, Format format) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    // The long word has to be tried before "inf", or "infinity" would match with only 3 of its 8
    // characters.
    if (StartsWithNoCase(p, last, "infinity")) return static_cast<size_t>(p + 8 - first);
    if (StartsWithNoCase(p, last, "inf")) return static_cast<size_t>(p + 3 - first);
    if (StartsWithNoCase(p, last, "nan")) {
        const char* q = p + 3;
        if (q != last && *q == '(') {
            const char* r = q + 1;
            while (r != last && (std::isalnum(static_cast<unsigned char>(*r)) || *r == '_')) ++r;
            // Without the closing parenthesis only "nan" is consumed, and the rest is left to the
            // caller.
            if (r != last && *r == ')') return static_cast<size_t>(r + 1 - first);
        }
        return static_cast<size_t>(q - first);
    }
    bool hex = format == Format::Hex;
    auto isDigit = [hex](char c) { return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const char* digitsStart = p;
    while (p != last && isDigit(*p)) ++p;
    bool any = p != digitsStart;
    if (p != last && *p == '.') {
        const char* q = p + 1;
        while (q != last && isDigit(*q)) ++q;
        if (q != p + 1) any = true;
        // The point is taken only with a digit on at least one side: "1." and ".5" match, a lone
        // "." does not.
        if (any) p = q;
    }
    if (!any) return 0;
    // In hex, 'e' is itself a digit, so the exponent is marked by 'p'. The exponent's own digits
    // are decimal in both cases.
    char expChar = hex ? 'p' : 'e';
    bool expAllowed = format != Format::Fixed;
    bool expRequired = format == Format::Scientific;
    if (expAllowed && p != last && std::tolower(static_cast<unsigned char>(*p)) == expChar) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        const char* expDigits = q;
        while (q != last && std::isdigit(static_cast<unsigned char>(*q))) ++q;
        // An exponent without digits is not consumed: "1e+" matches just "1", or nothing at all
        // when Scientific demands an exponent.
        if (q != expDigits) return static_cast<size_t>(q - first);
    }
    if (expRequired) return 0;
    return static_cast<size_t>(p - first);
}

template <class T> FromResult Read(const char* first, const char* last, T& value, Format format) {
    size_t n = MatchLength(first, last, format);
    if (n == 0) return {first, std::errc::invalid_argument};
    // The copy supplies the terminating zero strtod needs and keeps it from reading past the
    // match: "0x10" in General format matches only "0".
    std::string text(first, n);
    if (format == Format::Hex) {
        // strtod takes hex digits only after "0x".
        size_t at = text[0] == '-' ? 1 : 0;
        // The prefix goes after a minus sign. "inf" and "nan" begin with no hex digit and pass
        // unchanged.
        if (std::isxdigit(static_cast<unsigned char>(text[at])) || text[at] == '.') text.insert(at, "0x");
    }
    // The C parsers set errno on a range error but do not clear it on success, so an old ERANGE
    // would be mistaken for a new one.
    errno = 0;
    char* end = nullptr;
    T parsed;
    // Parsing a float directly avoids rounding twice, first to double and then to float.
    if constexpr (sizeof(T) == sizeof(float)) parsed = std::strtof(text.c_str(), &end);
    else parsed = std::strtod(text.c_str(), &end);
    // ptr still moves past the whole match here, unlike invalid_argument, which returns `first`.
    if (errno == ERANGE) return {first + n, std::errc::result_out_of_range};
    value = parsed;
    return {first + n, std::errc()};
}

} // namespace

FromResult FromChars(const char* first, const char* last, double& value, Format format) {
    return Read(first, last, value, format);
}
FromResult FromChars(const char* first, const char* last, float& value, Format format) {
    return Read(first, last, value, format);
}

} // namespace Engine::FloatChars
