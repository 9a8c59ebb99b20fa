// The web build's floating-point to_chars/from_chars (Engine::FloatChars) against the desktop
// library's own std::to_chars/std::from_chars: random values of every magnitude in each format,
// and the reading rules on a table of texts.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/web/compat/FloatChars.h"

namespace {

using Engine::FloatChars::Format;

// The reference side. The arguments select one of the three std::to_chars overloads: plain, with a
// format, or with a format and precision.
std::string Std(double v, bool isFloat, int format, int precision) {
    char buf[512];
    std::to_chars_result r;
    // The cast needs the library's chars_format to use the same numbers as the case table below;
    // general is scientific and fixed combined, 1 | 2 = 3.
    auto fmt = static_cast<std::chars_format>(format);
    // The float overload matters for shortest output: 0.1f is written as 0.1, while the same value
    // as a double needs many more digits.
    if (isFloat) {
        float f = static_cast<float>(v);
        r = format == 0 ? std::to_chars(buf, buf + sizeof buf, f)
            : precision < 0 ? std::to_chars(buf, buf + sizeof buf, f, fmt)
                            : std::to_chars(buf, buf + sizeof buf, f, fmt, precision);
    } else {
        r = format == 0 ? std::to_chars(buf, buf + sizeof buf, v)
            : precision < 0 ? std::to_chars(buf, buf + sizeof buf, v, fmt)
                            : std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
    }
    // A failure becomes a plain word, so two failures compare equal and a one-sided failure shows
    // up as a mismatch.
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "error";
}

std::string Ours(double v, bool isFloat, int format, int precision) {
    char buf[512];
    // ToChars takes a double and a flag, so the value is first rounded to a real float; otherwise
    // the two sides would be writing different numbers.
    if (isFloat) v = static_cast<float>(v);
    Engine::FloatChars::ToResult r = format == 0 ? Engine::FloatChars::ToChars(buf, buf + sizeof buf, v, isFloat)
                                     : precision < 0
                                         ? Engine::FloatChars::ToChars(buf, buf + sizeof buf, v, isFloat, static_cast<Format>(format))
                                         : Engine::FloatChars::ToChars(buf, buf + sizeof buf, v, isFloat, static_cast<Format>(format), precision);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "error";
}

TEST(FloatChars, ToCharsWritesWhatTheStandardLibraryWrites) {
    // A fixed seed makes a failing run repeatable with the same standard library.
    std::mt19937_64 rng(7);
    // Hand-picked edges: signed zeros, 0.2 + 0.1 with its long shortest form, the smallest and
    // largest doubles, the largest float, powers of ten near the switch to exponent form, and the
    // infinities.
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 0.2 + 0.1, 1e5, 1e-5, 1e-4, 1e20, 1e21, 123456.0, 1234567.0,
                                  100.0, 0.99, 1e+05, 5e-324, 1.7976931348623157e308, 3.4028234663852886e38,
                                  1.17549435e-38, 16777216.0, 0.3f, 2.5, 9.5, 1e15, 1e16, 1e17, 1e-7,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 2000; ++i) {
        // A mantissa from 1 to 10 with a power of ten from -40 to 40 spreads the values evenly
        // over the magnitudes, just past the float range at both ends.
        double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        values.push_back(i % 2 ? -v : v);
    }
    for (int i = 0; i < 200; ++i) { // raw bit patterns: every exponent the type has
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Random bits can also form an infinity or a NaN; those are dropped here.
        if (std::isfinite(v)) values.push_back(v);
    }
    // (format 0 = no format given; 1 scientific, 2 fixed, 3 general, 4 hex; precision -1 = shortest)
    struct Case { int format; int precision; } cases[] = {{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {1, 6}, {1, 14}, {2, 3}, {3, 10}};
    int failures = 0;
    for (bool isFloat : {false, true})
        for (const auto& c : cases)
            for (double v : values) {
                // This also leaves the infinities out of the fixed format; the other formats still
                // cover them.
                if (c.format == 2 && std::fabs(v) > 1e60) continue; // fixed text of huge values: too long for the buffer
                // A finite double beyond the float range, such as 1e308, has no finite float to
                // compare. Tiny ones stay in: 5e-324 is compared as a float zero.
                if (isFloat && std::isfinite(v) && !std::isfinite(static_cast<float>(v))) continue;
                std::string expected = Std(v, isFloat, c.format, c.precision), got = Ours(v, isFloat, c.format, c.precision);
                // The count goes up only on a mismatch and keeps going after 20, so messages stop
                // there but the total checked at the end is complete.
                if (expected != got && ++failures <= 20)
                    ADD_FAILURE() << (isFloat ? "float " : "double ") << v << " format " << c.format << " precision "
                                  << c.precision << ": expected " << expected << ", got " << got;
            }
    EXPECT_EQ(failures, 0);
}

TEST(FloatChars, ToCharsReportsAShortBuffer) {
    char buf[4];
    // The shortest text, "0.125", has five characters and the buffer four. As with the standard
    // function, the error comes with a pointer to the buffer's end.
    auto r = Engine::FloatChars::ToChars(buf, buf + sizeof buf, 0.125, false);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    EXPECT_EQ(r.ptr, buf + sizeof buf);
}

TEST(FloatChars, FromCharsReadsAsTheStandardLibraryReads) {
    // The format limits what is consumed: "12e3" as Fixed stops before the e, "12" as Scientific
    // fails for want of an exponent, and "0x1p3" as General reads only the 0.
    struct Case { const char* text; Format format; } cases[] = {
        {"1.5", Format::General}, {"-2.25e3xyz", Format::General}, {"+1", Format::General}, {" 1", Format::General},
        {".5", Format::General}, {"5.", Format::General}, {".", Format::General}, {"-", Format::General},
        {"1e", Format::General}, {"1e+", Format::General}, {"1E+05", Format::General}, {"0.99", Format::General},
        {"inf", Format::General}, {"-INFINITY", Format::General}, {"infinit", Format::General}, {"nan", Format::General},
        {"nan(123)", Format::General}, {"nan(", Format::General}, {"1e400", Format::General}, {"-1e400", Format::General},
        {"0x1p3", Format::General}, {"12e3", Format::Fixed}, {"12", Format::Scientific}, {"12e3", Format::Scientific},
        {"1.8p+1", Format::Hex}, {"ff", Format::Hex}, {"abc", Format::General}, {"", Format::General},
        {"3.4028235e38", Format::General}, {"123456789012345678901234567890", Format::General},
    };
    for (const auto& c : cases) {
        const char* end = c.text + std::strlen(c.text);
        // A failed read leaves the standard result untouched, so comparing the values also checks
        // that ours keeps its -7.
        double ours = -7, theirs = -7;
        auto fmt = static_cast<std::chars_format>(static_cast<int>(c.format));
        auto a = Engine::FloatChars::FromChars(c.text, end, ours, c.format);
        auto b = std::from_chars(c.text, end, theirs, fmt);
        EXPECT_EQ(a.ec, b.ec) << c.text;
        // Both must stop at the same character: "-2.25e3xyz" consumes 7.
        EXPECT_EQ(a.ptr - c.text, b.ptr - c.text) << c.text;
        // NaN is unequal even to itself, so it needs its own check.
        if (std::isnan(theirs)) {
            EXPECT_TRUE(std::isnan(ours)) << c.text;
        } else {
            EXPECT_EQ(ours, theirs) << c.text;
        }
        // Read again as float because rounding and range differ: 3.4028235e38 lies slightly above
        // the largest float but rounds to it.
        float oursF = -7, theirsF = -7;
        auto af = Engine::FloatChars::FromChars(c.text, end, oursF, c.format);
        auto bf = std::from_chars(c.text, end, theirsF, fmt);
        EXPECT_EQ(af.ec, bf.ec) << c.text << " (float)";
        if (!std::isnan(theirsF)) {
            EXPECT_EQ(oursF, theirsF) << c.text << " (float)";
        }
    }
}

} // namespace
