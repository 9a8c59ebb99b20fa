/*
 * Declares list, dictionary and object stats, changes them through the collection or model they
 * hold, and checks the JSON text that reaches the prefs and what a later start reads back.
 * ProtectedPrefs::Open comes before PlayerStats::Initialize, which loads the declared stats; a
 * change then marks its stat dirty until SaveDirtyStats writes it. Other tests build stats
 * straight from text to pin the accepted forms and the type errors, and check that the text kept
 * in memory is masked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/PlayerStats.h"
#include "game/stats/CollectionStats.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "support/TestWorld.h"

using namespace Plugins::KelStats::Models;
using Kelmora::Plugins::KelStats::Models::InvalidCastException;
using Plugins::KelStats::PlayerStats;
using Plugins::KelStats::StatDictionary;
using Plugins::Utility::ObservableDict;
using Plugins::Utility::ObservableList;
using Engine::ProtectedPrefs;
using Engine::Testing::TestWorld;

namespace {

// The equality operator lets ObjectStat::Set tell an equal model from a new one. SetWins raises
// PropertyChanged, which is how the owning stat learns of a change made behind its back.
struct Profile : Plugins::Utility::IObservableModel {
    std::string name;
    int wins = 0;
    bool operator==(const Profile& o) const { return name == o.name && wins == o.wins; }
    void SetWins(int w) {
        wins = w;
        PropertyChanged.Raise();
    }
};
// The field order here is the key order of the saved text, which the tests compare literally.
GR_JSON_RECORD(Profile, name, wins)

Profile MakeProfile(std::string name, int wins) {
    Profile p;
    p.name = std::move(name);
    p.wins = wins;
    return p;
}

// Each call makes new stat objects, so values found in the second session can come only from the
// saved prefs. DumpAll lists the stats in the order they are added here.
StatDictionary Declare() {
    StatDictionary d;
    d.Add("unlocked", std::make_shared<ListStat<int>>(""));
    d.Add("best", std::make_shared<DictStat<std::string, int>>(""));
    d.Add("profile", std::make_shared<ObjectStat<Profile>>(""));
    return d;
}

// A wrong type for the key throws std::bad_cast instead of giving a null to check. The cast may
// also name a base: the masking test reads the list and object stats as StringStat.
template <class S> S& Stat(StatDictionary& d, const char* key) { return dynamic_cast<S&>(d[key]); }

} // namespace

TEST(CollectionStatsTest, ChangesThroughTheCollectionAreSavedAndReloaded) {
    // Both sessions below open this one directory, which must outlive the first TestWorld for the
    // reload to find the values.
    const auto dir = Engine::Testing::MakeScratchDir("gr-collections");
    {
        TestWorld world;
        ProtectedPrefs::Open(dir);
        StatDictionary stats = Declare();
        PlayerStats::Initialize(stats);
        EXPECT_EQ(ProtectedPrefs::GetString("unlocked"), R"({"_list":[]})"); // first save
        EXPECT_EQ(ProtectedPrefs::GetString("best"), R"({"_keys":[],"_values":[]})");

        auto& list = Stat<ListStat<int>>(stats, "unlocked");
        int changed = 0;
        list.Changed.Subscribe([&] { ++changed; });
        list.List().Add(3);
        list.List().Add(8);
        EXPECT_EQ(changed, 2);
        EXPECT_TRUE(list.IsDirty());
        Stat<DictStat<std::string, int>>(stats, "best").Dict().Set("Cop", 12);
        auto model = Stat<ObjectStat<Profile>>(stats, "profile").ObjectModel();
        model->SetWins(4); // the model announces its own change
        EXPECT_TRUE(stats["profile"].IsDirty());
        PlayerStats::SaveDirtyStats();
        EXPECT_EQ(ProtectedPrefs::GetString("unlocked"), R"({"_list":[3,8]})");
        EXPECT_EQ(ProtectedPrefs::GetString("profile"), R"({"name":"","wins":4})");
    }
    {
        TestWorld world;
        ProtectedPrefs::Open(dir);
        StatDictionary stats = Declare();
        // The address is taken before Initialize so that the next check can compare it.
        auto* declared = &stats["unlocked"];
        PlayerStats::Initialize(stats);
        EXPECT_EQ(&stats["unlocked"], declared); // rebuilt in place, not replaced
        EXPECT_EQ(PlayerStats::Get<ObservableList<int>>("unlocked").Items(), (std::vector<int>{3, 8}));
        EXPECT_EQ((PlayerStats::Get<ObservableDict<std::string, int>>("best")["Cop"]), 12);
        EXPECT_EQ(PlayerStats::Get<Profile>("profile").wins, 4);
        // Loading a saved value does not count as a change.
        EXPECT_FALSE(stats["unlocked"].IsDirty());
        EXPECT_EQ(PlayerStats::DumpAll().dump(),
                  R"({"unlocked":{"_list":[3,8]},"best":{"_keys":["Cop"],"_values":[12]},"profile":{"name":"","wins":4}})");
    }
    // The error_code overload keeps a failed cleanup from throwing and failing the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(CollectionStatsTest, TextFormsAndTypeRules) {
    // A plain array is read as well as the wrapped form that saving writes.
    ListStat<int> bare("[1, 2]");
    EXPECT_EQ(bare.List().Items(), (std::vector<int>{1, 2}));
    ListStat<int> wrapped(R"({"_list":[5]})");
    EXPECT_EQ(wrapped.List().Count(), 1u);
    // Text that does not parse gives an empty list, not an exception.
    ListStat<int> broken("not json");
    EXPECT_EQ(broken.List().Count(), 0u);

    // Keys and values pair up by position: "a" takes 7, and "b" has no partner.
    DictStat<std::string, int> missingValue(R"({"_keys":["a","b"],"_values":[7]})");
    EXPECT_EQ(missingValue.Dict()["a"], 7);
    EXPECT_EQ(missingValue.Dict()["b"], 0); // a key without a value gets the default

    ObjectStat<Profile> obj("");
    // Set returns whether the value changed, so the equal model below gives false.
    EXPECT_TRUE(obj.Set(MakeProfile("ana", 2)));
    EXPECT_EQ(obj.Current, R"({"name":"ana","wins":2})");
    EXPECT_FALSE(obj.Set(MakeProfile("ana", 2))); // equal model
    // A string is taken as the model's JSON text, yet Get does not hand it back as a string: only
    // the model type can be read.
    EXPECT_TRUE(obj.Set<std::string>(R"({"name":"bo","wins":9})"));
    EXPECT_EQ(obj.Get<Profile>().name, "bo");
    EXPECT_THROW(obj.Get<std::string>(), std::bad_cast);
    try {
        // An int is neither the model nor its text. The try block is used so that the message can
        // be checked too.
        obj.Set(5);
        ADD_FAILURE() << "no exception";
    } catch (const InvalidCastException& e) {
        // rfind from position 0 tests for a prefix, leaving the target type's name out of the
        // comparison.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot cast value of type int to type ", 0), 0u) << e.what();
    }
    EXPECT_THROW(bare.Get<std::string>(), std::bad_cast);
}

TEST(CollectionStatsTest, StringAndJsonStatsAreMaskedInMemoryLikeTheNumbers) {
    TestWorld world;
    ProtectedPrefs::Open(world.dataDir());
    StatDictionary stats = Declare();
    stats.Add("nickname", std::make_shared<StringStat>("Racer_Tom"));
    PlayerStats::Initialize(stats);
    Stat<ListStat<int>>(stats, "unlocked").List().Add(31337);
    Stat<ObjectStat<Profile>>(stats, "profile").ObjectModel()->SetWins(4242);

    // What each stat holds reads back as typed; the bytes kept are not the text, nor a part of it.
    struct Case { const char* key; std::string plain; const char* part; };
    const Case cases[] = {
        {"nickname", "Racer_Tom", "Racer"},
        {"unlocked", R"({"_list":[31337]})", "31337"},
        {"profile", Engine::JsonWriter::Write(Engine::Json(MakeProfile("", 4242))), "4242"},
    };
    for (const Case& c : cases) {
        auto& stat = Stat<StringStat>(stats, c.key);
        EXPECT_EQ(stat.Current.Get(), c.plain) << c.key;
        EXPECT_EQ(stat.ValueText(), c.plain) << c.key;
        // Masking keeps the length, so 9 characters of text stay 9 bytes.
        EXPECT_EQ(stat.Current.maskedBytes().size(), c.plain.size()) << c.key;
        EXPECT_EQ(stat.Current.maskedBytes().find(c.part), std::string::npos) << c.key;
        EXPECT_NE(stat.Current.maskedBytes(), c.plain) << c.key;
    }
    // Every assignment draws a new mask: the same text is kept as different bytes.
    auto& name = Stat<StringStat>(stats, "nickname");
    // A copy, since the next assignment replaces the bytes.
    std::string before = name.Current.maskedBytes();
    name.Current = std::string("Racer_Tom");
    EXPECT_NE(name.Current.maskedBytes(), before);
    EXPECT_TRUE(name.Current == "Racer_Tom");
    name.Current = "";
    EXPECT_TRUE(name.Current.empty());
}
