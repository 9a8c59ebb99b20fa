/*
 * Checks a dictionary that keeps its entries in insertion order and is stored as two parallel
 * arrays, one of keys and one of values. OnBeforeSerialize fills the arrays from the entries, and
 * OnAfterDeserialize rebuilds the entries from them and drops them. The JSON form goes through the
 * same two arrays, so order survives a round trip, and data that does not fit leaves the existing
 * entries alone. The last test covers the ordinary dictionary operations and how they fail.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/SerializableDictionary.h"

using ZaltroUtils::SerializableDictionary;
using Json = nlohmann::ordered_json;

namespace {
struct Progress {
    int level = 0;
    std::string status;
    bool operator==(const Progress&) const = default;
};
// The JSON library finds this pair of functions by argument type. Json is the ordered variant, so
// level is written before status, which the exact text comparisons below rely on.
void to_json(Json& j, const Progress& p) { j = Json{{"level", p.level}, {"status", p.status}}; }
void from_json(const Json& j, Progress& p) {
    j.at("level").get_to(p.level);
    j.at("status").get_to(p.status);
}

// A named table, as the program derives them.
struct ProgressTable : SerializableDictionary<std::string, Progress> {};

// Copies the keys by iterating, so a test can compare the order and not just the contents.
template <class D>
std::vector<typename D::KeyType> KeysInOrder(const D& d) {
    std::vector<typename D::KeyType> out;
    for (auto& [k, v] : d) out.push_back(k);
    return out;
}
} // namespace

TEST(SerializableDictionaryTest, RoundTripKeepsEnumerationOrderAndClearsArrays) {
    SerializableDictionary<std::string, int> d;
    d.Add("zeta", 1);
    d.Add("alpha", 2);
    d.Add("mid", 3);
    d.Set("zeta", 10); // replacing keeps the key's place
    d.OnBeforeSerialize();
    // Both optionals must be filled before they are dereferenced below.
    ASSERT_TRUE(d.m_keys && d.m_values);
    EXPECT_EQ(*d.m_keys, (std::vector<std::string>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(*d.m_values, (std::vector<int>{10, 2, 3}));

    // Only the arrays are handed over, so whatever back holds afterwards was rebuilt from them.
    SerializableDictionary<std::string, int> back;
    back.m_keys = d.m_keys;
    back.m_values = d.m_values;
    back.OnAfterDeserialize();
    EXPECT_TRUE(back == d);
    EXPECT_FALSE(back.m_keys.has_value());
    EXPECT_FALSE(back.m_values.has_value());
}

TEST(SerializableDictionaryTest, RebuildFromArrays) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> keys;
        std::optional<std::vector<int>> values;
        std::vector<std::pair<std::string, int>> expected; // entries after the rebuild, in order
        bool arraysDropped;
    };
    const std::vector<std::pair<std::string, int>> before = {{"keep", 7}};
    const Case cases[] = {
        {"duplicate key: last value wins, first place kept", {{"a", "b", "a"}}, {{1, 2, 3}}, {{"a", 3}, {"b", 2}}, true},
        {"lengths differ: ignored", {{"a", "b"}}, {{1, 2, 3}}, before, false},
        {"keys missing: ignored", std::nullopt, {{1}}, before, false},
        {"values missing: ignored", {{"a"}}, std::nullopt, before, false},
        {"both empty: cleared", {{}}, {{}}, {}, true},
    };
    // Each case starts with one entry, so a refused rebuild (keep stays) can be told from one that
    // replaces or clears the contents. In the duplicate case a is first 1, then overwritten by 3
    // without moving behind b.
    for (const Case& c : cases) {
        SerializableDictionary<std::string, int> d;
        d.Add("keep", 7);
        d.m_keys = c.keys;
        d.m_values = c.values;
        d.OnAfterDeserialize();
        std::vector<std::pair<std::string, int>> got;
        for (auto& [k, v] : d) got.emplace_back(k, v);
        EXPECT_EQ(got, c.expected) << c.name;
        // True only when both arrays are gone; a refused rebuild leaves at least one in place.
        EXPECT_EQ(!d.m_keys.has_value() && !d.m_values.has_value(), c.arraysDropped) << c.name;
    }
}

TEST(SerializableDictionaryTest, JsonFormIsTheTwoArrays) {
    ProgressTable t;
    // An empty table writes two empty arrays, not null.
    EXPECT_EQ(Json(t).dump(), R"({"m_keys":[],"m_values":[]})");
    t.Add("lvl2", {2, "won"});
    t.Add("lvl1", {1, "lost"});
    Json j = t;
    EXPECT_EQ(j.dump(), R"({"m_keys":["lvl2","lvl1"],"m_values":[{"level":2,"status":"won"},{"level":1,"status":"lost"}]})");
    EXPECT_FALSE(t.m_keys.has_value()); // writing does not leave arrays behind

    auto back = Json::parse(j.dump()).get<ProgressTable>();
    EXPECT_EQ(KeysInOrder(back), (std::vector<std::string>{"lvl2", "lvl1"}));
    EXPECT_EQ(back.Get("lvl1"), (Progress{1, "lost"}));

    // Mismatched or malformed data leaves what the dictionary had.
    for (const char* text : {R"({"m_keys":["x"],"m_values":[]})", R"({"m_keys":"x"})", "[]"}) {
        ProgressTable kept = t;
        // get_to reads into the filled copy, so the old entries are there to be kept; get would
        // start from an empty table.
        nlohmann::ordered_json::parse(text).get_to(kept);
        EXPECT_TRUE(kept == t) << text;
    }
}

TEST(SerializableDictionaryTest, DictionaryMembersFailLikeADictionary) {
    SerializableDictionary<int, std::string> d;
    d.Add(3, "c");
    d.Add({1, "a"});
    d[2] = "b";
    // Add refuses a key that exists, while Set and operator[] can write to it.
    EXPECT_THROW(d.Add(3, "again"), std::invalid_argument);
    EXPECT_THROW(d.Get(9), std::out_of_range);
    EXPECT_EQ(d.Count(), 3u);
    // Insertion order, not sorted order; the refused Add changed nothing.
    EXPECT_EQ(d.Keys(), (std::vector<int>{3, 1, 2}));

    std::string v;
    EXPECT_TRUE(d.TryGetValue(1, v));
    EXPECT_EQ(v, "a");
    EXPECT_FALSE(d.TryGetValue(9, v));
    EXPECT_TRUE(d.Contains({1, "a"}));
    EXPECT_FALSE(d.Remove(std::pair<int, std::string>{1, "x"})); // value differs: stays
    EXPECT_TRUE(d.Remove(3));
    EXPECT_FALSE(d.Remove(3));
    EXPECT_EQ(d.Values(), (std::vector<std::string>{"a", "b"}));

    std::vector<std::pair<int, std::string>> arr(3);
    // Two entries from index 1 fill slots 1 and 2 of three. From index 2 only one slot is left, so
    // the next call throws.
    d.CopyTo(arr, 1);
    EXPECT_EQ(arr[1], (std::pair<int, std::string>{1, "a"}));
    EXPECT_THROW(d.CopyTo(arr, 2), std::out_of_range);

    auto copy = d; // a copy is independent
    copy.Set(1, "z");
    EXPECT_EQ(d.Get(1), "a");
    d.Clear();
    EXPECT_EQ(d.Count(), 0u);
    EXPECT_EQ(copy.Count(), 2u);
}
