#pragma once
// Floating-point text conversion with the results of std::to_chars / std::from_chars, for a C++
// library that lacks them (the web build's <charconv> forwards to these). Kept apart from the
// header so that the desktop tests can check them against the desktop library's own.
//
// ToChars without a precision writes the shortest text that reads back as exactly the same value
// (fixed or scientific, whichever is shorter, fixed on a tie; scientific exponents have at least two
// digits: "1e+20"). FromChars reads the std::from_chars pattern in the C locale: no leading space,
// no '+', "inf"/"infinity"/"nan" in any case; an out-of-range value leaves `value` unchanged.
#include <cstddef>
#include <system_error>

namespace Engine::FloatChars {

enum class Format { Scientific = 1, Fixed = 2, Hex = 4, General = 3 };

struct ToResult {
    char* ptr;
    std::errc ec;
};
struct FromResult {
    const char* ptr;
    std::errc ec;
};

ToResult ToChars(char* first, char* last, double value, bool isFloat);
ToResult ToChars(char* first, char* last, double value, bool isFloat, Format format);
ToResult ToChars(char* first, char* last, double value, bool isFloat, Format format, int precision);

FromResult FromChars(const char* first, const char* last, double& value, Format format = Format::General);
FromResult FromChars(const char* first, const char* last, float& value, Format format = Format::General);

} // namespace Engine::FloatChars
