/*
 * Checks the helpers that shorten coin amounts, clamp numbers and change colours. The number cases
 * are tables compared exactly, while the colour gradients run on a TestWorld's manual clock, are
 * sampled between RunFor calls and compared with a tolerance. Both ways of starting a gradient are
 * covered: with a getter and setter for a colour, and directly on a text label.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "screens/ColorExtensions.h"
#include "screens/KiloFormatter.h"
#include "screens/NumberExtensions.h"
#include "platform/core/GameObject.h"
#include "platform/render/Effects.h"
#include "support/TestWorld.h"

using namespace Game::Scripts::Helpers;

namespace {

// One 64-bit case type serves both tables. The int test narrows the amount, which loses nothing
// because the rows of its table stay within the int range.
struct KiloCase { int64_t num; const char* text; };

// Every amount the coin bar documents, plus the band edges and the extremes.
const KiloCase IntCases[] = {
    {0, "0"},           {950, "950"},          {9999, "9.999"},        {10000, "10K"},
    {12345, "12.3K"},   {19999, "19.9K"},      {999999, "999.9K"},     {1000000, "1M"},
    {1250000, "1.2M"},  {999999999, "999.9M"}, {1000000000, "1B"},     {2147483647, "2.1B"},
    {-5000, "-5.000"},  {-9999, "-9.999"},     {-10000, "-10K"},       {-12345, "-12.3K"},
    {-1250000, "-1.2M"}, {INT_MIN, "-2.1B"},
};

// Digits are cut, not rounded: 999999999999 gives 999.9B, not 1T. Trillions are the largest unit,
// so the count simply grows, as in 5000T. INT64_MIN has no positive counterpart in 64 bits, so
// that row catches a formatter that just negates its input.
const KiloCase LongCases[] = {
    {9999, "9.999"},                {10000, "10K"},
    {999999999999LL, "999.9B"},     {1000000000000LL, "1T"},
    {1234567890123LL, "1.2T"},      {5000000000000000LL, "5000T"},
    {-10000, "-10K"},               {-1500000000000LL, "-1.5T"},
    {INT64_MAX, "9223372T"},        {INT64_MIN, "-9223372T"},
};

} // namespace

TEST(KiloFormatterTest, IntAmounts) {
    for (const auto& c : IntCases)
        EXPECT_EQ(KiloFormatter::KiloFormat(static_cast<int>(c.num)), c.text) << c.num;
}

TEST(KiloFormatterTest, LongAmountsHaveTrillions) {
    for (const auto& c : LongCases) EXPECT_EQ(KiloFormatter::KiloFormat(c.num), c.text) << c.num;
    // The 32-bit overload stops at billions.
    EXPECT_EQ(KiloFormatter::KiloFormat(static_cast<int64_t>(2147483647)), "2.1B");
}

TEST(NumberExtensionsTest, ClampTakesEitherEdgeAsTheLowerBound) {
    struct { float v, e1, e2, expected; } cases[] = {
        {5, 10, 0, 5}, {12, 10, 0, 10}, {-3, 10, 0, 0}, {5, 0, 10, 5}, {12, 0, 10, 10}, {7, 7, 7, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberExtensions::Clamp(c.v, c.e1, c.e2), c.expected) << c.v;
}

TEST(ColorExtensionsTest, AlphaReplacesOnlyTheAlpha) {
    const Engine::Color c = ColorExtensions::Alpha(Engine::Color(0.25f, 0.5f, 0.75f, 1.0f), 0.3f);
    EXPECT_EQ(c, Engine::Color(0.25f, 0.5f, 0.75f, 0.3f));
}

namespace {
struct Tinted : Engine::Component {
    Engine::Color color = Engine::Color::White();
};
void ExpectColor(const Engine::Color& got, const Engine::Color& want, const char* when) {
    EXPECT_NEAR(got.r, want.r, 0.02f) << when;
    EXPECT_NEAR(got.g, want.g, 0.02f) << when;
    EXPECT_NEAR(got.b, want.b, 0.02f) << when;
    EXPECT_NEAR(got.a, want.a, 0.02f) << when;
}
} // namespace

TEST(ColorExtensionsTest, GradientRunsThroughItsKeysInTime) {
    Engine::Testing::TestWorld w(0.1);
    auto* t = w.Create("text")->AddComponent<Tinted>();
    auto get = [t] { return t->color; };
    auto set = [t](const Engine::Color& c) { t->color = c; };
    // Key times are fractions of the whole duration: 0.25 of 4 s puts green at 1 s.
    const Gradient g{{{Engine::Color::Red(), 0.0f}, {Engine::Color::Green(), 0.25f}, {Engine::Color::Blue(), 1.0f}}};
    auto seq = ColorExtensions::DOGradientColor(t, get, set, g, 4.0f);
    ExpectColor(t->color, Engine::Color::Red(), "a first key at 0 applies at once");
    EXPECT_FLOAT_EQ(seq->Duration(), 4.0f); // 1 s to green, the remaining 3 s to blue
    w.RunFor(1.0);
    ExpectColor(t->color, Engine::Color::Green(), "after the first step");
    // Now at 2.5 s, which is 1.5 s into the 3 s from green to blue, hence the factor 0.5 below.
    w.RunFor(1.5);
    ExpectColor(t->color, Engine::Color::Lerp(Engine::Color::Green(), Engine::Color::Blue(), 0.5f), "half-way, linear");
    // Ends at 4.1 s, one step past the duration, so that rounding in the summed steps cannot leave
    // the sequence just short of its end.
    w.RunFor(1.6);
    ExpectColor(t->color, Engine::Color::Blue(), "at the end");
    EXPECT_FALSE(seq->IsActive());
}

TEST(ColorExtensionsTest, WorldTextGradientSingleKeyAtZeroIsAnEmptySequence) {
    Engine::Testing::TestWorld w(0.1);
    auto* label = w.Create("label")->AddComponent<Engine::TextMesh>();
    const Gradient once{{{Engine::Color(0.2f, 0.4f, 0.6f, 1.0f), 0.0f}}};
    auto empty = ColorExtensions::DOGradientColor(label, once, 3.0f);
    ExpectColor(label->color(), Engine::Color(0.2f, 0.4f, 0.6f, 1.0f), "set at once");
    EXPECT_FLOAT_EQ(empty->Duration(), 0.0f);

    // A single later key takes the whole duration; the sequence dies with its text.
    auto fade = ColorExtensions::DOGradientColor(label, Gradient{{{Engine::Color::Black(), 0.5f}}}, 2.0f);
    EXPECT_FLOAT_EQ(fade->Duration(), 2.0f);
    w.RunFor(1.0);
    // Half of (0.2, 0.4, 0.6) on the way to black: the fade starts from the colour the label
    // already had.
    ExpectColor(label->color(), Engine::Color(0.1f, 0.2f, 0.3f, 1.0f), "half-way");
    // Only 1 s of the 2 s has run, so the sequence can be inactive below only because its label is
    // gone.
    Engine::Destroy(label->gameObject());
    w.Step(2);
    EXPECT_FALSE(fade->IsActive());
}
