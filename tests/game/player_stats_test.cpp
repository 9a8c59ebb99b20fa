#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "game/stats/CollectionStats.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/time/Time.h"
#include "support/TestWorld.h"
#include "util/ZalLog.h"

using namespace Game::Scripts::Models;
using namespace Kelmora::Plugins::KelStats::Models;
using Plugins::KelStats::PlayerStats;
using Plugins::KelStats::StatDictionary;
using Engine::ProtectedPrefs;
using Engine::Testing::TestWorld;

namespace {

// A data directory that outlives one engine run.
struct ScratchDir {
    std::filesystem::path path = Engine::Testing::MakeScratchDir("gr-stats");
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// What is on disk now: reopens the protected store from its file.
int DiskInt(const std::filesystem::path& dir, const std::string& key, int fallback = -12345) {
    ProtectedPrefs::Close();
    ProtectedPrefs::Open(dir);
    return ProtectedPrefs::HasKey(key) ? ProtectedPrefs::GetInt(key) : fallback;
}

class PlayerStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ProtectedPrefs::Open(world.dataDir()));
    }
    void Start() {
        PlayerStats::Initialize(PlayerData::Stats());
        world.Step(); // the periodic save makes its first pass
    }
    TestWorld world{0.1};
};

} // namespace

TEST_F(PlayerStatsTest, FirstRunWritesEveryStatWithItsDefault) {
    PlayerStats::Initialize(PlayerData::Stats());
    // Written inside Initialize, before any frame.
    ProtectedPrefs::Close();
    ASSERT_TRUE(ProtectedPrefs::Open(world.dataDir()));
    EXPECT_EQ(ProtectedPrefs::Entries().size(), 7u);
    EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount", -9), 0);
    EXPECT_EQ(ProtectedPrefs::GetInt("PlayerLevel", -9), 1);
    EXPECT_FALSE(ProtectedPrefs::GetBool("FirstLevelCompleted", true));
    EXPECT_TRUE(ProtectedPrefs::GetBool("Vibration", false));
    EXPECT_TRUE(ProtectedPrefs::GetBool("Sound", false));
    EXPECT_EQ(ProtectedPrefs::GetInt("LeaderboardLeagueTypeIndex", -9), -1);
    EXPECT_EQ(ProtectedPrefs::GetInt("LeaderboardPosition", -9), 1);

    EXPECT_EQ(PlayerData::PlayerLevel(), 1);
    EXPECT_TRUE(PlayerData::Vibration());
    EXPECT_TRUE(PlayerData::Sound());
    EXPECT_EQ(PlayerData::LeaderboardLeagueIndex(), -1);
    EXPECT_EQ(PlayerStats::GetMin<int>("LeaderboardLeagueTypeIndex"), -1);
    EXPECT_EQ(PlayerStats::GetMax<int>("CurrencyAmount"), INT_MAX);
    EXPECT_TRUE(PlayerStats::HasStat("LeaderboardPosition"));
    EXPECT_FALSE(PlayerStats::HasStat("LeaderboardLeagueIndex"));
}

TEST_F(PlayerStatsTest, SetClampsAndOnlyARealChangeMarksDirty) {
    Start();
    auto& coins = PlayerData::Stats()[StatKeys::CurrencyAmount];
    int changed = 0;
    coins.Changed.Subscribe([&] { ++changed; });

    struct { int set; int stored; bool raises; } steps[] = {
        {-5, 0, false},         // clamped to the minimum it already holds
        {250, 250, true},
        {250, 250, false},      // same value
        {-5, 0, true},          // clamped, and a change
        {INT_MAX, INT_MAX, true},
    };
    for (const auto& s : steps) {
        const int before = changed;
        coins.SetIsDirty(false);
        PlayerData::SetCurrencyAmount(s.set);
        EXPECT_EQ(PlayerData::CurrencyAmount(), s.stored) << s.set;
        EXPECT_EQ(changed - before, s.raises ? 1 : 0) << s.set;
        EXPECT_EQ(coins.IsDirty(), s.raises) << s.set;
    }
    PlayerData::SetPlayerLevel(-3);
    EXPECT_EQ(PlayerData::PlayerLevel(), 1);
    PlayerData::SetLeaderboardLeagueIndex(-7);
    EXPECT_EQ(PlayerData::LeaderboardLeagueIndex(), -1);
}

TEST_F(PlayerStatsTest, DirtyStatsAreWrittenAfterFifteenSecondsOfRealTime) {
    Start();
    Engine::Time::SetTimeScale(0); // game time stands still; the save runs on real time
    PlayerData::SetCurrencyAmount(40);
    PlayerData::SetCurrencyAmount(75);
    world.RunFor(14.5);
    EXPECT_EQ(DiskInt(world.dataDir(), "CurrencyAmount"), 0);
    EXPECT_TRUE(PlayerData::Stats()[StatKeys::CurrencyAmount].IsDirty());
    world.RunFor(0.6);
    EXPECT_EQ(DiskInt(world.dataDir(), "CurrencyAmount"), 75);
    EXPECT_FALSE(PlayerData::Stats()[StatKeys::CurrencyAmount].IsDirty());

    // Changed and changed back before the next pass: still written (the stat stays dirty).
    PlayerData::SetCurrencyAmount(10);
    PlayerData::SetCurrencyAmount(75);
    ProtectedPrefs::SetInt("CurrencyAmount", 1); // a stale value the next pass must overwrite
    world.RunFor(15.0);
    EXPECT_EQ(DiskInt(world.dataDir(), "CurrencyAmount"), 75);

    // A clean stat is not written.
    ProtectedPrefs::SetInt("PlayerLevel", 9);
    world.RunFor(15.0);
    EXPECT_EQ(DiskInt(world.dataDir(), "PlayerLevel"), 9);
}

TEST_F(PlayerStatsTest, PauseAndQuitFlushAtOnceResumeWritesNothing) {
    Start();
    PlayerData::SetCurrencyAmount(300);
    world.runtime().SendPause(true);
    EXPECT_EQ(DiskInt(world.dataDir(), "CurrencyAmount"), 300);

    PlayerData::SetCurrencyAmount(310);
    world.runtime().SendPause(false);
    EXPECT_EQ(DiskInt(world.dataDir(), "CurrencyAmount"), 300);

    world.runtime().SendQuit();
    EXPECT_EQ(DiskInt(world.dataDir(), "CurrencyAmount"), 310);

    PlayerData::SetVibration(false);
    PlayerStats::OnPauseStateChanged(false);
    EXPECT_TRUE(PlayerData::Stats()[StatKeys::Vibration].IsDirty());
    PlayerStats::OnAppQuit();
    EXPECT_FALSE(PlayerData::Stats()[StatKeys::Vibration].IsDirty());
}

TEST_F(PlayerStatsTest, StoredValuesLoadUnclampedCleanAndAsNewObjects) {
    ProtectedPrefs::SetInt("PlayerLevel", 0); // out of range, from an older version
    ProtectedPrefs::SetInt("CurrencyAmount", 1234);
    ProtectedPrefs::SetBool("Vibration", false);
    auto declared = PlayerData::Stats().At(StatKeys::PlayerLevel);
    int oldHandler = 0;
    declared->Changed.Subscribe([&] { ++oldHandler; });

    Start();
    EXPECT_EQ(PlayerData::PlayerLevel(), 0);
    EXPECT_EQ(PlayerData::CurrencyAmount(), 1234);
    EXPECT_FALSE(PlayerData::Vibration());
    EXPECT_NE(PlayerData::Stats().At(StatKeys::PlayerLevel), declared);
    EXPECT_FALSE(PlayerData::Stats()[StatKeys::PlayerLevel].IsDirty());

    PlayerData::SetPlayerLevel(0); // the next Set clamps
    EXPECT_EQ(PlayerData::PlayerLevel(), 1);
    EXPECT_EQ(oldHandler, 0);
    EXPECT_EQ(PlayerStats::GetMin<int>("PlayerLevel"), 1); // the range survives the load
}

TEST_F(PlayerStatsTest, WrongTypeAndUnknownKeyAreProgrammingErrors) {
    Start();
    EXPECT_THROW(PlayerStats::Get<float>("PlayerLevel"), std::bad_cast);
    EXPECT_THROW(PlayerStats::Get<bool>("CurrencyAmount"), InvalidCastException);
    EXPECT_THROW(PlayerStats::Set<int>("Vibration", 1), std::bad_cast);
    EXPECT_THROW(PlayerStats::Set<int64_t>("CurrencyAmount", 5), std::bad_cast);
    EXPECT_THROW(PlayerStats::Get<int>("NoSuchStat"), std::out_of_range);
    EXPECT_THROW(PlayerStats::GetMin<float>("PlayerLevel"), std::bad_cast); // not a float stat
    try {
        PlayerStats::GetMax<bool>("Vibration");
        ADD_FAILURE() << "no exception";
    } catch (const CustomStatException& e) {
        EXPECT_STREQ(e.what(), "Given Type: bool is NOT numerical");
    }
    EXPECT_EQ(PlayerData::CurrencyAmount(), 0); // nothing changed on the way
}

TEST_F(PlayerStatsTest, LogLinesOfLoadSaveAndPass) {
    ZaltroLog::ZalLog::DebugModeScope debugOn;
    PlayerStats::Log().DebugLevel = ZaltroLog::DebugLevels::Debug; // Info by default: debug lines are dropped
    ProtectedPrefs::SetInt("CurrencyAmount", 42);
    Engine::LogCapture log;
    Start();
    PlayerData::SetFirstLevelCompleted(true);
    PlayerStats::SaveDirtyStats();
    for (const char* line : {
             "[DEBUG] [PlayerStats] : Populating CurrencyAmount",
             "[DEBUG] [PlayerStats] [PopulateFromPlayerPrefs]: Value 42 with Key CurrencyAmount Loaded",
             "[DEBUG] [PlayerStats] [SaveToPlayerPrefs]: Value 1 with Key PlayerLevel Saved",
             "[DEBUG] [PlayerStats] [SaveToPlayerPrefs]: Value True with Key Vibration Saved",
             "[DEBUG] [PlayerStats] [SaveToPlayerPrefs]: Value True with Key FirstLevelCompleted Saved",
             "[DEBUG] [PlayerStats] [SaveTimerCoroutine]:  FirstLevelCompleted stat saved as bool",
         })
        EXPECT_EQ(log.Count(Engine::LogType::Warning, line), 1) << line;
    EXPECT_EQ(log.Count("Populating PlayerLevel"), 0); // first-saved, not loaded
}

TEST(PlayerStatsRunTest, StateEndsWithTheRuntime) {
    ScratchDir dir;
    {
        TestWorld world;
        ProtectedPrefs::Open(dir.path);
        PlayerStats::Initialize(PlayerData::Stats());
        PlayerData::SetCurrencyAmount(99); // never flushed
        EXPECT_TRUE(PlayerStats::IsInitialized());
    }
    TestWorld world;
    EXPECT_FALSE(PlayerStats::IsInitialized());
    EXPECT_THROW(PlayerData::CurrencyAmount(), std::out_of_range);
    EXPECT_EQ(PlayerData::Stats()[StatKeys::CurrencyAmount].Get<int>(), 0); // declarations rebuilt
    ProtectedPrefs::Open(dir.path);
    PlayerStats::Initialize(PlayerData::Stats());
    EXPECT_EQ(PlayerData::CurrencyAmount(), 0);
}

TEST(PlayerStatsRunTest, PauseFlushedValueSurvivesAKilledProcess) {
    ScratchDir dir;
    TestWorld world;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes through the normal path and dies without any shutdown.
        ProtectedPrefs::Open(dir.path);
        PlayerStats::Initialize(PlayerData::Stats());
        PlayerData::SetCurrencyAmount(777);
        PlayerData::SetPlayerLevel(12);
        world.runtime().SendPause(true);
        PlayerData::SetLeaderboardPosition(5); // after the flush: lost with the process
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    ASSERT_TRUE(ProtectedPrefs::Open(dir.path));
    PlayerStats::Initialize(PlayerData::Stats());
    EXPECT_EQ(PlayerData::CurrencyAmount(), 777);
    EXPECT_EQ(PlayerData::PlayerLevel(), 12);
    EXPECT_EQ(PlayerData::LeaderboardPosition(), 1);
}

TEST(PlayerStatsRunTest, AnEditedValueInTheFileIsNotTrustedAndStartsOverFromTheDefault) {
    ScratchDir dir;
    {
        TestWorld world;
        ProtectedPrefs::Open(dir.path);
        PlayerStats::Initialize(PlayerData::Stats());
        PlayerData::SetCurrencyAmount(120);
        PlayerData::SetPlayerLevel(4);
        world.runtime().SendQuit();
    }
    // A player edits the coin balance in the database file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(ProtectedPrefs::FilePath(dir.path).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE protected_prefs SET value = 999999 WHERE key = 'CurrencyAmount';", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);

    TestWorld world;
    Engine::LogCapture log;
    ProtectedPrefs::Open(dir.path);
    EXPECT_EQ(log.Count(Engine::LogType::Warning, "CurrencyAmount"), 1);
    PlayerStats::Initialize(PlayerData::Stats());
    EXPECT_EQ(PlayerData::CurrencyAmount(), 0);
    EXPECT_EQ(PlayerData::PlayerLevel(), 4); // untouched rows still load
    EXPECT_EQ(DiskInt(dir.path, "CurrencyAmount"), 0); // written again, with a valid MAC
}

TEST(PlayerStatsRunTest, EveryScalarKindRoundTripsThroughTheStore) {
    ScratchDir dir;
    auto declare = [] {
        StatDictionary d;
        d.Add("f", std::make_shared<FloatStat>(-1.0f, 1.0f, 0.5f));
        d.Add("l", std::make_shared<LongStat>(0, INT64_MAX, 7));
        d.Add("d", std::make_shared<DateStat>());
        d.Add("s", std::make_shared<StringStat>("none"));
        d.Add("b", std::make_shared<BoolStat>(false));
        d.Add("i", std::make_shared<IntStat>(-5, 5));
        return d;
    };
    const DateTime when{630822816000000000}; // 2000-01-01
    {
        TestWorld world;
        ProtectedPrefs::Open(dir.path);
        StatDictionary stats = declare();
        PlayerStats::Initialize(stats);
        PlayerStats::Set<float>("f", 0.25f);
        PlayerStats::Set<int64_t>("l", 5000000000LL);
        PlayerStats::Set<DateTime>("d", when);
        PlayerStats::Set("s", "hello");
        PlayerStats::Set<bool>("b", true);
        PlayerStats::Set<int>("i", -4);
        world.runtime().SendQuit();
        EXPECT_EQ(PlayerStats::DumpAll().dump(),
                  R"({"f":0.25,"l":5000000000,"d":"01/01/2000 00:00:00","s":"hello","b":true,"i":-4})");
    }
    TestWorld world;
    ProtectedPrefs::Open(dir.path);
    StatDictionary stats = declare();
    PlayerStats::Initialize(stats);
    EXPECT_EQ(PlayerStats::Get<float>("f"), 0.25f);
    EXPECT_EQ(PlayerStats::Get<int64_t>("l"), 5000000000LL);
    EXPECT_EQ(PlayerStats::Get<DateTime>("d"), when);
    EXPECT_EQ(PlayerStats::Get<std::string>("s"), "hello");
    EXPECT_TRUE(PlayerStats::Get<bool>("b"));
    EXPECT_EQ(PlayerStats::Get<int>("i"), -4);
    EXPECT_EQ(PlayerStats::GetMax<int64_t>("l"), INT64_MAX);
    EXPECT_EQ(PlayerStats::GetMin<float>("f"), -1.0f);
}

TEST(PlayerStatsRunTest, DumpBeforeInitializeReadsTheStoreWithoutWriting) {
    TestWorld world;
    ProtectedPrefs::Open(world.dataDir());
    ProtectedPrefs::SetInt("CurrencyAmount", 1500);
    EXPECT_EQ(PlayerStats::DumpAll().dump(),
              R"({"CurrencyAmount":1500,"PlayerLevel":1,"FirstLevelCompleted":false,"Vibration":true,"Sound":true,)"
              R"("LeaderboardLeagueTypeIndex":-1,"LeaderboardPosition":1})");
    EXPECT_EQ(ProtectedPrefs::Entries().size(), 1u);
}

TEST(StatKindsTest, ClampingAndChangeDetection) {
    FloatStat f(0.0f, 1.0f);
    EXPECT_FALSE(f.Set(0.0f));
    EXPECT_TRUE(f.Set(2.0f));
    EXPECT_EQ(f.Get<float>(), 1.0f);
    EXPECT_TRUE(f.Set(std::nextafter(1.0f, 0.0f))); // the smallest step is a change

    LongStat l(-10, 10, 3);
    EXPECT_TRUE(l.Set<int64_t>(INT64_MIN));
    EXPECT_EQ(l.Get<int64_t>(), -10);
    EXPECT_FALSE(l.Set<int64_t>(-11));

    DateStat d;
    EXPECT_EQ(d.Get<DateTime>().Ticks, 0);
    EXPECT_TRUE(d.Set(DateTime{DateTime::MaxTicks + 5}));
    EXPECT_EQ(d.Get<DateTime>().Ticks, DateTime::MaxTicks);
    EXPECT_EQ(d.Get<DateTime>().ToString(), "12/31/9999 23:59:59");
    EXPECT_EQ(DateTime{0}.ToString(), "01/01/0001 00:00:00");
    EXPECT_EQ(DateTime::FromUnixMs(0).ToString(), "01/01/1970 00:00:00");

    StringStat s("a");
    int changed = 0;
    s.Changed.Subscribe([&] { ++changed; });
    EXPECT_FALSE(s.Set("a"));
    EXPECT_TRUE(s.Set("b"));
    EXPECT_EQ(changed, 1);
    s.SetIsDirty(false); // clearing raises nothing
    EXPECT_EQ(changed, 1);

    BoolStat b(true);
    EXPECT_FALSE(b.Set(true));
    EXPECT_TRUE(b.Set(false));
    EXPECT_THROW(b.Get<int>(), std::bad_cast);
    EXPECT_THROW(b.Set(1), std::bad_cast);
}

// The protected store could not use its data directory at start-up (its parent is a regular file),
// so the stats started from defaults in memory; a second into the play the directory can be made.
// When it holds a saved game, that game wins end to end: the stats take its values in place (the
// HUD's Changed subscription keeps listening) and neither the periodic save nor a pause puts the
// run's coins and level back over it; what the player earns from then on adds to the saved game.
// Keys the saved game lacks keep the run's values. Without a saved game the run's values are kept.
TEST(PlayerStatsRunTest, ASavedGameFoundWhenTheDirectoryBecomesUsableWinsOverTheRunsStats) {
    for (bool savedGame : {true, false}) {
        SCOPED_TRACE(savedGame ? "a saved game" : "an empty directory");
        ScratchDir scratch;
        const auto blocker = scratch.path / "not-a-dir";
        const auto dir = blocker / "data";
        const auto saved = scratch.path / "saved";
        TestWorld world{0.1};
        if (savedGame) {
            ASSERT_TRUE(ProtectedPrefs::Open(saved));
            ProtectedPrefs::SetInt("CurrencyAmount", 500);
            ProtectedPrefs::SetInt("PlayerLevel", 9);
            ProtectedPrefs::SetBool("FirstLevelCompleted", true);
            ProtectedPrefs::Close();
        }
        std::ofstream(blocker) << "x";
        ZaltroLog::ZalLog::DebugModeScope debugOn;
        Engine::LogCapture log;
        ASSERT_TRUE(ProtectedPrefs::OpenWhenUsable(dir));
        ASSERT_TRUE(ProtectedPrefs::IsWaitingForDirectory());
        PlayerStats::Initialize(PlayerData::Stats());
        world.Step();
        const auto coins = PlayerData::Stats().At(StatKeys::CurrencyAmount);
        int changed = 0;
        coins->Changed.Subscribe([&] { ++changed; });

        // The fresh start plays: a periodic save (into memory) and a change still waiting for the next.
        PlayerData::SetCurrencyAmount(40);
        PlayerData::SetPlayerLevel(3);
        PlayerData::SetSound(false);
        world.RunFor(16);
        PlayerData::SetCurrencyAmount(41);
        ASSERT_TRUE(ProtectedPrefs::IsWaitingForDirectory());

        std::filesystem::remove(blocker);
        std::filesystem::create_directory(blocker);
        if (savedGame) std::filesystem::rename(saved, dir);
        changed = 0;
        world.RunFor(1.1);
        ASSERT_FALSE(ProtectedPrefs::IsWaitingForDirectory());
        EXPECT_EQ(PlayerData::CurrencyAmount(), savedGame ? 500 : 41);
        EXPECT_EQ(PlayerData::PlayerLevel(), savedGame ? 9 : 3);
        EXPECT_EQ(PlayerData::FirstLevelCompleted(), savedGame);
        EXPECT_FALSE(PlayerData::Sound()); // a key the saved game lacks: the run's value
        EXPECT_EQ(PlayerData::Stats().At(StatKeys::CurrencyAmount), coins); // the same object
        EXPECT_EQ(changed, savedGame ? 1 : 0);
        EXPECT_EQ(coins->IsDirty(), !savedGame); // the saved value is clean; the run's waits for its save
        EXPECT_EQ(log.Count("A saved game was found in the store; its stats replace this run's: "
                            "CurrencyAmount, FirstLevelCompleted, PlayerLevel"),
                  savedGame ? 1 : 0);

        PlayerData::SetCurrencyAmount(PlayerData::CurrencyAmount() + 2); // a coin pickup, say
        EXPECT_EQ(changed, savedGame ? 2 : 1);
        world.RunFor(15.5); // the periodic save
        world.runtime().SendPause(true);
        ProtectedPrefs::Close();
        ASSERT_TRUE(ProtectedPrefs::Open(dir));
        EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount", -1), savedGame ? 502 : 43);
        EXPECT_EQ(ProtectedPrefs::GetInt("PlayerLevel", -1), savedGame ? 9 : 3);
        EXPECT_EQ(ProtectedPrefs::GetBool("FirstLevelCompleted", !savedGame), savedGame);
        EXPECT_FALSE(ProtectedPrefs::GetBool("Sound", true));
        EXPECT_TRUE(ProtectedPrefs::GetBool("Vibration", false));
        ProtectedPrefs::Close();
    }
}

// Taking a stored value keeps the stat object and its subscribers: no clamping, clean afterwards,
// Changed only when the value differs; a structured stat rebuilds its collection, whose later
// changes are still saved.
TEST(StatKindsTest, AdoptStoredTakesTheValueInPlace) {
    IntStat level(1, 100, 3);
    int changed = 0;
    level.Changed.Subscribe([&] { ++changed; });
    level.Set(4); // dirty
    EXPECT_TRUE(level.AdoptStored(IntStat(1, 100, 0))); // out of range, as an older version stored it
    EXPECT_EQ(level.Get<int>(), 0);
    EXPECT_FALSE(level.IsDirty());
    EXPECT_EQ(changed, 2);
    EXPECT_FALSE(level.AdoptStored(IntStat(1, 100, 0)));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(level.Min, 1); // the range is the declared one
    EXPECT_THROW(level.AdoptStored(BoolStat(true)), std::bad_cast);

    DateStat date(5);
    EXPECT_TRUE(date.AdoptStored(DateStat(DateTime::FromUnixMs(0).Ticks)));
    EXPECT_EQ(date.Get<DateTime>().ToString(), "01/01/1970 00:00:00");

    Plugins::KelStats::Models::ListStat<int> list("[1]");
    int listChanged = 0;
    list.Changed.Subscribe([&] { ++listChanged; });
    EXPECT_TRUE(list.AdoptStored(StringStat(R"({"_list":[7,8]})")));
    EXPECT_EQ(list.List().Items(), (std::vector<int>{7, 8}));
    EXPECT_FALSE(list.IsDirty());
    list.List().Add(9); // the rebuilt list still reports its changes
    EXPECT_EQ(list.Current.Get(), R"({"_list":[7,8,9]})");
    EXPECT_TRUE(list.IsDirty());
    EXPECT_EQ(listChanged, 2);
}
