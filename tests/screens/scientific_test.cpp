/*
 * Checks a decimal number type, a float prefix with an int power of ten, together with its
 * parsing, rounding, display and random helpers and an animator that counts a label from one value
 * to another. The value tests are mostly tables of inputs and expected parts, since the prefix is
 * normalised and the exact prefix and power matter. The animator tests step a world by 0.1 and
 * look at the label's text, the counter's value and the completion callbacks. An animator writes
 * to a label it does not own, so both orders of destruction are covered.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "screens/scientific/ScientificFloat.h"
#include "screens/scientific/ScientificFloatExtensions.h"
#include "screens/scientific/ScientificNumberAnimator.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Text.h"
#include "support/TestWorld.h"

using namespace FloatingPoint;
using Engine::Testing::TestWorld;

namespace {
// Uses the normalising constructor, so S(25, 0) already holds 2.5 and 1, and a prefix it rejects
// throws here.
ScientificFloat S(float prefix, int power) { return ScientificFloat(prefix, power); }
// Compares the stored parts instead of using ==, which ignores the power of a zero. The prefix
// gets float tolerance; the power must match exactly.
void ExpectParts(const ScientificFloat& v, float prefix, int power, const std::string& what = "") {
    EXPECT_FLOAT_EQ(v.Prefix(), prefix) << what << " " << v.ToString();
    EXPECT_EQ(v.Power(), power) << what << " " << v.ToString();
}
} // namespace

TEST(ScientificFloatTest, NormalisesThePrefixIntoOneToTen) {
    // Moving the point is paid for in the power: 0.001 with power 5 becomes 1 with 5 - 3 = 2. A
    // zero prefix drops its power, so 0 with 7 is stored as 0 and 0.
    struct { float prefix; int power; float wantPrefix; int wantPower; } cases[] = {
        {25, 0, 2.5f, 1}, {-250, 2, -2.5f, 4}, {1, 0, 1, 0}, {9.99f, 3, 9.99f, 3},
        {0.01f, 0, 1, -2}, {0.001f, 5, 1, 2}, {1000, -3, 1, 0}, {0, 7, 0, 0},
    };
    for (const auto& c : cases)
        ExpectParts(S(c.prefix, c.power), c.wantPrefix, c.wantPower, std::to_string(c.prefix));
}

TEST(ScientificFloatTest, PrefixBelowOneThatIsNoPowerOfTenIsRejected) {
    // None of these is a power of ten, unlike the 0.01 and 0.001 accepted above.
    for (float p : {0.5f, -0.25f, 0.05f}) {
        try {
            S(p, 0);
            ADD_FAILURE() << p << " was accepted";
        } catch (const std::invalid_argument& e) {
            // The message is part of the contract, which is why this is a try block and not
            // EXPECT_THROW.
            EXPECT_STREQ(e.what(), "Prefix of a scientific expression should be higher than 1!");
        }
    }
}

TEST(ScientificFloatTest, Arithmetic) {
    // Results are normalised again after each operation: 9.5 + 0.5 = 10 becomes 1E+1, 1.5 - 1.2 =
    // 0.3 becomes 3E-1, and 2E+3 * 5E+2 = 10E+5 becomes 1E+6. When the powers lie far apart the
    // larger operand comes back unchanged, negated if it was the one subtracted. Past INT_MAX the
    // power stays there, with prefix 9.99999.
    struct { ScientificFloat got; float prefix; int power; const char* what; } cases[] = {
        {S(1, 40) + S(1, 5), 1, 40, "far smaller addend vanishes"},
        {S(1, 5) + S(1, 40), 1, 40, "either order"},
        {S(9.5f, 0) + S(5, -1), 1, 1, "carry into the next power"},
        {S(2.5f, 3) + S(-2.5f, 3), 0, 0, "sum of opposites is zero"},
        {S(1.5f, 0) - S(1.2f, 0), 3, -1, "difference below one moves the power down"},
        {S(1, 40) - S(1, 5), 1, 40, "far smaller subtrahend vanishes"},
        {S(1, 5) - S(1, 40), -1, 40, "far larger subtrahend flips the sign"},
        {S(2, 3) * S(5, 2), 1, 6, "product carries"},
        {S(-3, 2) * S(2, -1), -6, 1, "signs multiply"},
        {S(0, 0) * S(5, 9), 0, 0, "zero factor"},
        {S(1, 1) / S(4, 0), 2.5f, 0, "division"},
        {S(0, 0) / S(4, 0), 0, 0, "zero dividend"},
        {S(7, 0) % S(3, 0), 1, 0, "remainder"},
        {S(2, 0) % S(3, 0), 2, 0, "quotient below one counts as zero"},
        {ScientificFloat::MaxValue() + ScientificFloat::MaxValue(), 9.99999f, INT_MAX, "power overflow saturates"},
    };
    for (const auto& c : cases) ExpectParts(c.got, c.prefix, c.power, c.what);
    // A zero divisor throws, while a zero dividend in the table above simply gives zero.
    EXPECT_THROW(S(1, 0) / ScientificFloat(), std::domain_error);
}

TEST(ScientificFloatTest, OrderingAndEquality) {
    // A zero equals any other zero whatever its power, whether that came from FromParts or from
    // the setter below.
    EXPECT_EQ(S(0, 0), ScientificFloat::FromParts(0, 12));
    ScientificFloat zeroWithPower;
    zeroWithPower.SetPower(7);
    EXPECT_EQ(zeroWithPower, ScientificFloat::Zero());
    EXPECT_NE(S(2, 3), S(2, 4));
    // The power decides first, so 1E+4 beats 9E+3 despite its smaller prefix; prefixes count only
    // between equal powers.
    EXPECT_GT(S(1, 4), S(9, 3));
    EXPECT_GT(S(2.5f, 3), S(2.4f, 3));
    EXPECT_LT(S(9, 3), S(1, 4));
    EXPECT_GE(S(2, 3), S(2, 3));
    EXPECT_LE(S(2, 3), S(2, 3));
    // Powers come before signs: a large negative ranks above a small positive.
    EXPECT_GT(S(-5, 6), S(5, 2));
    ExpectParts(ScientificFloat::Max(S(1, 2), S(3, 1)), 1, 2);
    ExpectParts(ScientificFloat::Min(S(1, 2), S(3, 1)), 3, 1);
}

TEST(ScientificFloatTest, PropertyChangedOnlyOnADifferentValue) {
    ScientificFloat v = S(2, 3);
    int raised = 0;
    v.PropertyChanged.Subscribe([&] { ++raised; });
    v.SetPrefix(2);
    v.SetPower(3);
    EXPECT_EQ(raised, 0);
    v.SetPrefix(4);
    v.SetPower(5);
    // One event for each setter that changed something, so setting both parts raises two.
    EXPECT_EQ(raised, 2);
    ScientificFloat copy = v;
    copy.SetPrefix(7);
    EXPECT_EQ(raised, 2); // a copy does not carry the subscribers
}

TEST(ScientificFloatTest, ConversionsAndText) {
    // 1.23456789 is kept as 1.234568, six decimals after the leading digit.
    ExpectParts(ScientificFloat(123456789), 1.234568f, 8, "int rounds to seven digits");
    // 9.99999995 rounds up to 10, which has to be normalised once more into 1E+10.
    ExpectParts(ScientificFloat(static_cast<uint64_t>(9999999950ull)), 1, 10, "rounding carries");
    ExpectParts(ScientificFloat(-1500), -1.5f, 3, "negative int");
    ExpectParts(ScientificFloat(0.015), 1.5f, -2, "double");
    ExpectParts(ScientificFloat(2500.0f), 2.5f, 3, "float");
    // Below the smallest float, so a conversion that narrowed the whole number to float first
    // would yield zero.
    ExpectParts(ScientificFloat(1e-46), 1, -46, "small double");
    ExpectParts(ScientificFloat(4.9e-324), 0, 0, "the smallest subnormal counts as zero");
    EXPECT_THROW(ScientificFloat(std::nan("")), std::invalid_argument);
    EXPECT_THROW(ScientificFloat(-INFINITY), std::invalid_argument);
    EXPECT_EQ(S(2.5f, 3).ToString(), "2.5E+3");
    EXPECT_EQ(S(1.5f, -2).ToString(), "1.5E-2");
    EXPECT_EQ(ScientificFloat().ToString(), "0E+0");
    EXPECT_DOUBLE_EQ(static_cast<double>(S(2.5f, 3)), 2500.0);
    EXPECT_EQ(static_cast<uint64_t>(S(2.5f, 3)), 2500u);
    EXPECT_DOUBLE_EQ(Extensions::ToDouble(S(1.5f, -2)), static_cast<double>(1.5f) * 0.01);
}

TEST(ScientificFloatTest, ConversionOutOfRangeLogsAndGivesZero) {
    TestWorld w;
    Engine::LogCapture log;
    // The largest double is about 1.8E+308. An unconvertible value gives zero and one logged
    // error, not an exception.
    EXPECT_EQ(static_cast<double>(S(1, 400)), 0.0);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "1E+400 cannot be converted to double. Overflow"), 1);
    // Just over the 64-bit unsigned limit of about 1.8E+19; the negative value below fails for its
    // sign.
    EXPECT_EQ(static_cast<uint64_t>(S(2, 20)), 0u);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "2E+20 cannot be converted to ulong. Overflow"), 1);
    EXPECT_EQ(static_cast<uint64_t>(S(-5, 0)), 0u);
    EXPECT_EQ(log.Count(Engine::LogType::Error, "-5E+0 cannot be converted to ulong. Overflow"), 1);
}

TEST(ScientificFloatTest, Parsing) {
    // Text is cut after six digits, not rounded: the same number passed as an int gives 1.234568.
    ExpectParts(Extensions::ParseScientificFloat("123456789"), 1.23456f, 8);
    EXPECT_EQ(Extensions::ParseScientificFloat("123456789").ToString(), "1.23456E+8");
    ExpectParts(Extensions::ParseScientificFloat("42"), 4.2f, 1);
    ExpectParts(Extensions::ParseScientificFloat("0042"), 4.2f, 1);
    // This parser takes plain digits only, so a sign or a stray letter makes the whole text zero.
    // The signed form goes through ParseScientificFloatString.
    for (const char* zero : {"0", "", "12a4", "-5"}) ExpectParts(Extensions::ParseScientificFloat(zero), 0, 0, zero);

    ExpectParts(Extensions::ParseScientificFloatString("2.5E+3"), 2.5f, 3);
    ExpectParts(Extensions::ParseScientificFloatString("1.5e-2"), 1.5f, -2);
    // The prefix is normalised after reading: 25 with power 1 becomes 2.5 with power 2.
    ExpectParts(Extensions::ParseScientificFloatString("25e1"), 2.5f, 2);
    ExpectParts(Extensions::ParseScientificFloatString("7"), 7, 0);
    for (const char* zero : {"0E+0", "0e5", "abc", "2.5Ex"})
        ExpectParts(Extensions::ParseScientificFloatString(zero), 0, 0, zero);
    // Text written by ToString reads back as the same value.
    const ScientificFloat v = S(-3.25f, -17);
    EXPECT_EQ(Extensions::ParseScientificFloatString(v.ToString()), v);
}

TEST(ScientificFloatTest, RoundingChangesTheValueItself) {
    ScientificFloat v = S(1.23456f, 8);
    ScientificFloat& same = Extensions::Round(v, 2);
    // The argument is changed in place and returned by reference, so callers who need the old
    // value must copy it first.
    EXPECT_EQ(&same, &v);
    ExpectParts(v, 1.23f, 8);
    ScientificFloat f = S(1.239f, 8);
    // Cuts where rounding would give 1.24.
    ExpectParts(Extensions::FloorToInt(f, 2), 1.23f, 8);
    ScientificFloat small = S(2.75f, 1); // digits are capped by |power|
    // Power 1 allows one digit although three are asked for, so 2.75 becomes 2.8.
    ExpectParts(Extensions::Round(small, 3), 2.8f, 1);
    ScientificFloat carry = S(9.996f, 5);
    // 9.996 rounds to 10.00, and the carry moves the power from 5 to 6.
    ExpectParts(Extensions::Round(carry, 2), 1, 6);
}

TEST(ScientificFloatTest, PresentationPostFix) {
    // Each suffix covers three powers, so 12 to 14 share "t". From 15 on, (power - 15) / 3 is
    // written in base 26 with a as zero, at least two letters wide: 25 gives "az", 26 gives "ba",
    // 675 gives "zz" and 676 needs a third letter, "baa".
    struct { int power; const char* text; } cases[] = {
        {0, ""}, {2, ""}, {3, "k"}, {6, "m"}, {9, "b"}, {12, "t"}, {14, "t"}, {15, "aa"}, {18, "ab"},
        {90, "az"}, {93, "ba"}, {15 + 3 * 675, "zz"}, {15 + 3 * 676, "baa"}, {-6, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Extensions::PresentationPostFix(c.power), c.text) << c.power;
}

TEST(ScientificFloatTest, Beautify) {
    // What the suffix does not cover stays in front of it: 2.5E+4 is 25 thousands, "25k". Trailing
    // zeros are dropped, so 1000 shows as "1k" even with two places, and 0.015 shows as "0".
    struct { ScientificFloat v; int places; const char* text; } cases[] = {
        {ScientificFloat(999), 2, "999"},        {ScientificFloat(1000), 2, "1k"},
        {S(2.5f, 4), 2, "25k"},                  {S(3.5f, 7), 2, "35m"},
        {S(1.25f, 3), 2, "1.25k"},               {S(1.25f, 3), 1, "1.3k"},
        {S(1.25f, 3), 0, "1k"},                  {S(4.2f, 15), 2, "4.2aa"},
        {S(-1.5f, 6), 2, "-1.5m"},               {ScientificFloat(0), 2, "0"},
        {S(1.5f, -2), 2, "0"},                   {S(-4.2f, 1), 2, "-42"},
    };
    for (const auto& c : cases) EXPECT_EQ(Extensions::Beautify(c.v, c.places), c.text) << c.v.ToString();
}

TEST(ScientificFloatTest, RandomStaysInItsRangeAndRepeatsWithTheSeed) {
    TestWorld w;
    Extensions::SetRandomSeed(7);
    std::vector<double> first;
    for (int i = 0; i < 200; ++i) {
        const double v = Extensions::ToDouble(Extensions::Random(S(1, 3), 0.25f, 0.5f));
        // The two fractions reach down and up from the value: 1000 * (1 - 0.25) = 750 and 1000 *
        // (1 + 0.5) = 1500, with a tenth of slack for float rounding.
        EXPECT_GE(v, 749.9);
        EXPECT_LE(v, 1500.1);
        first.push_back(v);
    }
    Extensions::SetRandomSeed(7);
    for (double expected : first)
        EXPECT_EQ(Extensions::ToDouble(Extensions::Random(S(1, 3), 0.25f, 0.5f)), expected);
}

namespace {
// Stands in for a text label and keeps every write, so a test can count writes and not just see
// the latest text.
struct Label : Engine::Component {
    std::string text;
    std::vector<std::string> history;
    void Set(const std::string& s) { text = s; history.push_back(s); }
};
} // namespace

TEST(ScientificNumberAnimatorTest, CountsUpOverTheTimerAndLandsExactly) {
    TestWorld w(0.1);
    auto* label = w.Create("label")->AddComponent<Label>();
    ScientificNumberAnimator counter(*label, [label](const std::string& s) { label->Set(s); }, ScientificFloat(0));
    EXPECT_EQ(label->text, "0"); // shown at construction
    int completed = 0;
    counter.UpdateValue(S(1, 4), 1.0f, [&] { ++completed; });
    w.Step(5);
    const double halfway = Extensions::ToDouble(counter.GetValue());
    // Five steps of 0.1 are half of the timer. The tolerance is a little over one step's share,
    // 1000.
    EXPECT_NEAR(halfway, 5000.0, 1100.0);
    EXPECT_EQ(completed, 0);
    w.Step(6);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(counter.GetValue(), S(1, 4));
    EXPECT_EQ(label->text, "10k");
    w.Step(5);
    // Further steps after landing must not run the callback again.
    EXPECT_EQ(completed, 1);
}

TEST(ScientificNumberAnimatorTest, ReplacedUpdateCompletesWithTheNextOne) {
    TestWorld w(0.1);
    auto* label = w.Create("label")->AddComponent<Label>();
    ScientificNumberAnimator counter(*label, [label](const std::string& s) { label->Set(s); }, ScientificFloat(100),
                                     [](const ScientificFloat& v) { return v.ToString(); });
    EXPECT_EQ(label->text, "1E+2");
    std::vector<std::string> order;
    counter.UpdateValue(S(5, 2), 1.0f, [&] { order.push_back("first"); });
    w.Step(3);
    counter.UpdateValue(S(2, 1), 0.5f, [&] { order.push_back("second"); });
    w.Step(10);
    // Replacing an update does not lose its callback: both run, in the order they were requested.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(label->text, "2E+1");
    // A zero timer lands at once; Dispose announces completion.
    int completes = 0;
    counter.UpdateComplete.Subscribe([&] { ++completes; });
    counter.UpdateValue(S(3, 3), 0.0f, nullptr);
    // No step lies between the call and this check, so the landing happens inside UpdateValue.
    EXPECT_EQ(label->text, "3E+3");
    counter.Dispose();
    // One from the zero-timer landing and one from Dispose, which announces completion even with
    // no count running.
    EXPECT_EQ(completes, 2);
}

TEST(ScientificNumberAnimatorTest, WritesIntoATextLabelUntilTheLabelIsGone) {
    TestWorld w(0.1);
    auto* text = w.Create("counter")->AddComponent<Engine::Text>();
    ScientificNumberAnimator counter(*text, S(2.5f, 4));
    EXPECT_EQ(text->text(), "25k");
    bool done = false;
    counter.UpdateValue(S(3.5f, 7), 0.5f, [&] { done = true; });
    w.Step(6);
    EXPECT_TRUE(done);
    EXPECT_EQ(text->text(), "35m");
    // With its label destroyed the animator lands at once and writes nowhere.
    Engine::Destroy(text->gameObject());
    // From here on text points to a destroyed object, so only the counter is examined.
    w.Step();
    bool landed = false;
    counter.UpdateValue(S(1, 3), 1.0f, [&] { landed = true; });
    EXPECT_TRUE(landed);
    EXPECT_EQ(counter.GetValue(), S(1, 3));
}

TEST(ScientificNumberAnimatorTest, DestroyedAnimatorStopsItsRoutine) {
    TestWorld w(0.1);
    auto* label = w.Create("label")->AddComponent<Label>();
    {
        ScientificNumberAnimator counter(*label, [label](const std::string& s) { label->Set(s); }, ScientificFloat(0));
        // Two steps use 0.2 of the 2.0 timer, so the count is still running when the scope
        // destroys the counter.
        counter.UpdateValue(S(1, 6), 2.0f, nullptr);
        w.Step(2);
    }
    // Taken after the destruction. The 30 steps that follow outlast the remaining 1.8, so a
    // routine left behind would add to the history.
    const size_t shown = label->history.size();
    w.Step(30);
    EXPECT_EQ(label->history.size(), shown);
}
