/*
 * Checks reading, writing and record mapping of JSON. JsonReader::Parse turns text into an
 * optional value without throwing, typed getters read that value, and JsonWriter turns values or
 * records back into text. Records are plain structs whose members are listed in a macro; that list
 * sets the keys and their order, and ReadRecord fills a default-built record from whatever members
 * fit. One test mangles text at random to compare repeated writes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/Json.h"

using namespace Engine;

namespace recs {
// An aggregate that the tests fill by position, such as {"L001", 1, 12, 1}, so the order of its
// members matters to them as well.
struct Step {
    std::string stepName;
    int stepCount = 0;
    int stepDuration = 0;
    int status = 0;
    double notSerialised = 7; // not listed below
};
GR_JSON_RECORD(Step, stepName, stepCount, stepDuration, status)

struct Collection {
    std::vector<Step> ProgressList;
};
GR_JSON_RECORD(Collection, ProgressList)

// Field order differs from alphabetical order on purpose.
struct Mixed {
    std::string zeta = "z";
    int64_t big = 0;
    float ratio = 0.5f;
    bool flag = false;
    std::vector<std::string> tags;
};
GR_JSON_RECORD(Mixed, zeta, big, ratio, flag, tags)

class Hidden {
public:
    // Reading starts from a default-built record and overwrites the members it finds, so the type
    // needs this constructor.
    Hidden() = default;
    Hidden(int a, std::string b) : _a(a), _b(std::move(b)) {}
    int a() const { return _a; }
    const std::string& b() const { return _b; }
private:
    int _a = 0;
    std::string _b;
    // Stands inside the class because it has to reach private members. The keys are the member
    // names as written, underscore included.
    GR_JSON_RECORD_INTRUSIVE(Hidden, _a, _b)
};
} // namespace recs

TEST(JsonReaderTest, KindsFollowTheReaderConventions) {
    struct Case { const char* text; JsonKind kind; };
    const Case cases[] = {
        {"null", JsonKind::Null},
        {"true", JsonKind::Bool},
        {"42", JsonKind::Integer},
        {"-42", JsonKind::Integer},
        {"9223372036854775807", JsonKind::Integer},
        {"-9223372036854775808", JsonKind::Integer},
        {"9223372036854775808", JsonKind::Double},   // beyond signed 64-bit
        {"18446744073709551616", JsonKind::Double},  // beyond unsigned 64-bit too
        {"1.0", JsonKind::Double},
        {"1e2", JsonKind::Double},
        {"\"x\"", JsonKind::String},
        {"[1,2]", JsonKind::List},
        {"{\"a\":1}", JsonKind::Dictionary},
    };
    for (const auto& c : cases) {
        auto v = JsonReader::Parse(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(JsonReader::KindOf(*v), c.kind) << c.text;
    }
    EXPECT_EQ(JsonReader::AsInt(*JsonReader::Parse("9223372036854775807")), INT64_MAX);
    EXPECT_EQ(JsonReader::AsInt(*JsonReader::Parse("-9223372036854775808")), INT64_MIN);
    EXPECT_FALSE(JsonReader::AsInt(*JsonReader::Parse("9223372036854775808")));
    // 9223372036854775808 is 2^63, which a double holds exactly, so nothing is lost in this case.
    EXPECT_DOUBLE_EQ(*JsonReader::AsDouble(*JsonReader::Parse("9223372036854775808")), 9223372036854775808.0);
}

TEST(JsonReaderTest, BadTextGivesNoValueAndAReasonWithoutThrowing) {
    // Beside cut-off text, the list has input that looser parsers accept: text after the value, a
    // raw 0xFF byte that is not UTF-8, a leading zero and single quotes.
    const char* bad[] = {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}x", "\"\xff\"", "01", "{'a':1}"};
    for (const char* t : bad) {
        std::string err;
        std::optional<Json> v;
        EXPECT_NO_THROW(v = JsonReader::Parse(t, &err)) << t;
        EXPECT_FALSE(v) << t;
        EXPECT_FALSE(err.empty()) << t;
    }
    // Deep nesting is refused or parsed, never a crash.
    std::string deep(100000, '[');
    EXPECT_NO_THROW(JsonReader::Parse(deep));
}

// Applies one to four random edits to a valid text, 3000 times. The start state is fixed, so a
// failure comes back on every run.
TEST(JsonReaderTest, MangledTextNeverThrowsAndWhatParsesWritesBackTheSame) {
    const std::string seed = R"({"ServerReturnCode":1,"settings":"{\"a\":[1,2.5,true,null]}","n":-9,"o":{"k":[{"x":"y"}]}})";
    uint64_t state = 12345;
    // A linear congruential generator that relies on unsigned wrap-around modulo 2^64. The shift
    // drops the low bits, which repeat with short periods, and leaves 31 bits.
    auto next = [&] { state = state * 6364136223846793005ull + 1442695040888963407ull; return state >> 33; };
    int parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string t = seed;
        for (int m = 0, edits = 1 + static_cast<int>(next() % 4); m < edits; ++m) {
            // Needs a non-empty text, since a remainder by zero is undefined; that is why a text
            // erased to nothing is replaced by "x" after each edit.
            size_t at = next() % t.size();
            switch (next() % 3) {
            case 0: t[at] = static_cast<char>(next() % 256); break;
            // Removes one to three characters; erase cuts the count at the end of the text, so a
            // position near the end is fine.
            case 1: t.erase(at, 1 + next() % 3); break;
            // Inserts one of 12 characters that matter to JSON syntax; the index stops at 11 and
            // never picks the terminating zero.
            default: t.insert(at, 1, "{}[]\",:0e-.\\"[next() % 12]); break;
            }
            if (t.empty()) t = "x";
        }
        std::optional<Json> v;
        ASSERT_NO_THROW(v = JsonReader::Parse(t)) << t;
        if (!v) continue;
        ++parsed;
        std::string out;
        ASSERT_NO_THROW(out = JsonWriter::Write(*v));
        auto again = JsonReader::Parse(out);
        ASSERT_TRUE(again) << out;
        // Compares the two written texts, not the mangled input, because spacing and number forms
        // may change on the first write: 1e2 need not come back as 1e2. After that the text must
        // stay the same.
        EXPECT_EQ(JsonWriter::Write(*again), out);
    }
    // Guards against a run in which every text was rejected and the round trip was never tested.
    EXPECT_GT(parsed, 0);
}

TEST(JsonReaderTest, GettersReadOnlyTheirOwnKind) {
    auto d = *JsonReader::Parse(R"({"i":3,"d":2.5,"s":"t","b":true,"n":null,"o":{"x":1},"l":[1]})");
    EXPECT_EQ(JsonReader::GetInt(d, "i"), 3);
    EXPECT_DOUBLE_EQ(*JsonReader::GetDouble(d, "i"), 3.0); // integers are numbers too
    EXPECT_DOUBLE_EQ(*JsonReader::GetDouble(d, "d"), 2.5);
    // 2.5 is not cut down to 2; an integer getter gives no value for a double.
    EXPECT_FALSE(JsonReader::GetInt(d, "d"));
    EXPECT_EQ(JsonReader::GetString(d, "s"), "t");
    EXPECT_FALSE(JsonReader::GetString(d, "i"));
    EXPECT_EQ(JsonReader::GetBool(d, "b"), true);
    EXPECT_FALSE(JsonReader::GetBool(d, "i"));
    EXPECT_FALSE(JsonReader::GetInt(d, "n"));
    EXPECT_FALSE(JsonReader::GetInt(d, "missing"));
    ASSERT_NE(JsonReader::GetDictionary(d, "o"), nullptr);
    EXPECT_EQ(JsonReader::GetInt(*JsonReader::GetDictionary(d, "o"), "x"), 1);
    EXPECT_EQ(JsonReader::GetDictionary(d, "l"), nullptr);
    ASSERT_NE(JsonReader::GetList(d, "l"), nullptr);
    // The fallback also applies when the key exists but holds another kind, here a string.
    EXPECT_EQ(JsonReader::GetInt(d, "s", -1), -1);
    // Not a dictionary at all: every getter says absent.
    auto list = *JsonReader::Parse("[1]");
    EXPECT_EQ(JsonReader::Find(list, "0"), nullptr);
    EXPECT_FALSE(JsonReader::GetInt(list, "0"));
}

TEST(JsonRecordTest, WritesFieldsInDeclarationOrderCompactly) {
    recs::Mixed m;
    // 2^40 = 1099511627776 does not fit in 32 bits, so a narrowing on the way to text would show.
    m.big = 1LL << 40;
    m.flag = true;
    m.tags = {"a", "b"};
    EXPECT_EQ(JsonWriter::Write(m), R"({"zeta":"z","big":1099511627776,"ratio":0.5,"flag":true,"tags":["a","b"]})");

    // The braces open the record, then its list, then one step each. The member left out of the
    // macro list must not appear in the text.
    recs::Collection c{{{"L001", 1, 12, 1}, {"GameStart", 1, 3, 0}}};
    std::string text = JsonWriter::Write(c);
    EXPECT_EQ(text, R"({"ProgressList":[{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1},)"
                    R"({"stepName":"GameStart","stepCount":1,"stepDuration":3,"status":0}]})");
}

TEST(JsonRecordTest, RoundTripAndLenientRead) {
    recs::Collection c{{{"L042", 2, 30, 1}}};
    auto back = JsonReader::ReadRecord<recs::Collection>(JsonWriter::Write(c));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->ProgressList.size(), 1u);
    EXPECT_EQ(back->ProgressList[0].stepName, "L042");
    EXPECT_EQ(back->ProgressList[0].stepCount, 2);
    EXPECT_EQ(back->ProgressList[0].stepDuration, 30);
    EXPECT_EQ(back->ProgressList[0].status, 1);

    // Missing members and members of the wrong kind keep the defaults; unknown ones are ignored.
    auto m = JsonReader::ReadRecord<recs::Mixed>(R"({"big":"not a number","flag":true,"extra":[1],"tags":7})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->zeta, "z");
    EXPECT_EQ(m->big, 0);
    EXPECT_FLOAT_EQ(m->ratio, 0.5f);
    EXPECT_TRUE(m->flag);
    EXPECT_TRUE(m->tags.empty());

    // A list element that is not an object reads as a default record.
    auto odd = JsonReader::ReadRecord<recs::Collection>(R"({"ProgressList":[5,{"stepName":"x"}]})");
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->ProgressList.size(), 2u);
    EXPECT_EQ(odd->ProgressList[0].stepName, "");
    EXPECT_EQ(odd->ProgressList[1].stepName, "x");

    std::string err;
    // Leniency ends at the top level: a member of the wrong kind keeps its default, but text whose
    // outermost value is not an object gives no record, and a reason.
    EXPECT_FALSE(JsonReader::ReadRecord<recs::Mixed>("[1]", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(JsonReader::ReadRecord<recs::Mixed>("{oops", &err));

    recs::Hidden h(5, "five");
    auto hb = JsonReader::ReadRecord<recs::Hidden>(JsonWriter::Write(h));
    ASSERT_TRUE(hb);
    EXPECT_EQ(hb->a(), 5);
    EXPECT_EQ(hb->b(), "five");
    EXPECT_EQ(JsonWriter::Write(h), R"({"_a":5,"_b":"five"})");
}

TEST(JsonWriterTest, InvalidUtf8IsReplacedNotThrown) {
    Json j = Json::object();
    // The literal is split because a hex escape takes in every hex digit after it: "\xffb" would
    // be read as one escape, not as 0xFF followed by b.
    j["s"] = std::string("a\xff" "b");
    std::string out;
    EXPECT_NO_THROW(out = JsonWriter::Write(j));
    // The reader refuses a raw 0xFF inside a string, so text that parses shows that the byte was
    // replaced and not passed through.
    EXPECT_TRUE(JsonReader::Parse(out)) << out;
}
