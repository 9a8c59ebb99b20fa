#include "screens/KiloFormatter.h"

namespace Game::Scripts::Helpers {
namespace {

// Whole number with a period between groups of three digits.
std::string Grouped(uint64_t magnitude) {
    std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
        out.push_back(digits[i]);
    }
    return out;
}

// magnitude / divisor cut to one decimal, printed with at most one decimal, then the suffix.
std::string Shortened(uint64_t magnitude, uint64_t divisor, char suffix) {
    const uint64_t tenths = magnitude / (divisor / 10);
    std::string out = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        out.push_back('.');
        out.push_back(static_cast<char>('0' + tenths % 10));
    }
    out.push_back(suffix);
    return out;
}

// The magnitude is unsigned so that the most negative amount formats instead of overflowing.
std::string Format(bool negative, uint64_t magnitude, bool withTrillions) {
    if (magnitude < 10000) return (negative && magnitude != 0 ? "-" : "") + Grouped(magnitude);
    std::string body;
    if (magnitude < 1000000ull) body = Shortened(magnitude, 1000ull, 'K');
    else if (magnitude < 1000000000ull) body = Shortened(magnitude, 1000000ull, 'M');
    else if (!withTrillions || magnitude < 1000000000000ull) body = Shortened(magnitude, 1000000000ull, 'B');
    else body = Shortened(magnitude, 1000000000000ull, 'T');
    return negative ? "-" + body : body;
}

uint64_t Magnitude(int64_t num) {
    return num < 0 ? 0ull - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
}

} // namespace

std::string KiloFormatter::KiloFormat(int num) { return Format(num < 0, Magnitude(num), false); }

std::string KiloFormatter::KiloFormat(int64_t num) { return Format(num < 0, Magnitude(num), true); }

} // namespace Game::Scripts::Helpers
