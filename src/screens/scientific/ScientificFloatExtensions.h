#pragma once
// Conversions, parsing, rounding and display of ScientificFloat.
//
// Display: Beautify(2.5E+4, 2) is "25k", Beautify(3.5E+7, 2) is "35m"; amounts below 1000 print in
// full. Suffixes run "", k, m, b, t, then two letters aa, ab, … az, ba, … (see PresentationPostFix).
// Nothing here depends on the process locale: decimals are written and read with a period.
#include <cstdint>
#include <functional>
#include <string>

#include "screens/scientific/ScientificFloat.h"

namespace FloatingPoint {

// Turns a value into the string a counter shows.
using ScientificFloatFormatter = std::function<std::string(const ScientificFloat&)>;

class Extensions {
public:
    // Seven significant digits of the value (its exponential notation, split at the E). Magnitudes
    // at or below the type's smallest subnormal give zero; NaN and infinities throw
    // std::invalid_argument.
    static ScientificFloat Scientify(float value);
    static ScientificFloat Scientify(double value);
    // Whole numbers: exact decimal digits, rounded half away from zero to seven significant digits.
    static ScientificFloat Scientify(int64_t value);
    static ScientificFloat Scientify(uint64_t value);

    // A string of decimal digits: the first six digits make the prefix, the length the power
    // ("123456789" is 1.23456E+8). Leading zeros are skipped; "", "0" and any text that is not all
    // digits give zero.
    static ScientificFloat ParseScientificFloat(const std::string& s);
    // Text in the form ToString() writes ("2.5E+3", case-insensitive; no E means power 0). (0, 0)
    // and text that does not parse give zero.
    static ScientificFloat ParseScientificFloatString(const std::string& s);

    // `value` times a factor drawn uniformly from [1 - min, 1 + max].
    static ScientificFloat Random(const ScientificFloat& value, float min, float max);
    // Seeds the draws of Random (the app passes --seed). Reset to the default seed when the engine
    // runtime ends.
    static void SetRandomSeed(uint32_t seed);

    // Change `value` itself and return it: with k = min(digits, |power|), the prefix becomes its
    // nearest (Round) or lower (FloorToInt) multiple of 10^-k. A prefix that reaches 10 carries
    // into the power.
    static ScientificFloat& Round(ScientificFloat& value, int digits);
    static ScientificFloat& FloorToInt(ScientificFloat& value, int digits);

    static double ToDouble(const ScientificFloat& value);

    // Power below 3: the value in full, grouped with commas ("999"). Else prefix × 10^(power mod 3)
    // with at most `decimalPlaces` decimals, trailing zeros dropped, then the suffix ("1.25k").
    static std::string Beautify(const ScientificFloat& value, int decimalPlaces);
    // power / 3 = 0: "", 1: "k", 2: "m", 3: "b", 4: "t", 5: "aa", 6: "ab", 30: "az", 31: "ba", …;
    // past "zz" the leading letters go on counting ("baa"). Negative powers have no suffix.
    static std::string PresentationPostFix(int power);
};

} // namespace FloatingPoint
