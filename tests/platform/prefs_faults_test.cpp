// Storage faults injected below the preference stores (PrefsFaults) and damaged store files: the
// player's values always read back, refused writes reach the disk once the fault clears, and a file
// that cannot be read is moved aside with one line while the other store keeps its values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Debug.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {

void OpenBoth(const std::filesystem::path& dir) {
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    ASSERT_TRUE(ProtectedPrefs::Open(dir));
}

void CloseBoth() {
    PlayerPrefs::Close();
    ProtectedPrefs::Close();
}

std::vector<std::filesystem::path> MovedAside(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(e.path());
    return out;
}

class PrefsFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetStderrEnabled(false);
        OpenBoth(world.dataDir());
    }
    void TearDown() override {
        PrefsFaults::Clear();
        CloseBoth();
    }
    TestWorld world;
};

struct WriteFault {
    const char* name;
    PrefsFault fault;
    int atWrite;
    bool persistent;
    const char* file; // the database the fault hits ("" = both)
    const char* message;
};

// A level played while the disk misbehaves: coins and level rise, a key is deleted, a setting is
// written. Whatever fails, every value reads back at once, one error line is logged per store
// that failed, and once the fault clears (the next write for a one-off fault, the retry timer for a
// lasting one) a fresh start reads exactly the same values.
TEST_F(PrefsFaultsTest, RefusedWritesAreKeptAndReachTheDiskWhenTheFaultClears) {
    const WriteFault cases[] = {
        {"disk full once", PrefsFault::DiskFull, 1, false, "", "database or disk is full"},
        {"disk full from the third write", PrefsFault::DiskFull, 3, true, "", "database or disk is full"},
        {"read-only protected store", PrefsFault::ReadOnly, 1, true, "protected-prefs.sqlite", "readonly"},
        {"busy past the timeout, plain store", PrefsFault::Busy, 2, true, "prefs.sqlite", "database is locked"},
        {"I/O error once on the second write", PrefsFault::IoError, 2, false, "", "disk I/O error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerPrefs::DeleteAll();
        ProtectedPrefs::DeleteAll();
        PlayerPrefs::SetString("gone", "x");
        ProtectedPrefs::SetInt("PlayerLevel", 4);

        LogCapture log;
        PrefsFaults::Arm({c.fault, c.atWrite, c.persistent, c.file});
        ProtectedPrefs::SetInt("CurrencyAmount", 120);
        ProtectedPrefs::SetInt("PlayerLevel", 5);
        PlayerPrefs::DeleteKey("gone");
        PlayerPrefs::SetInt("qualitySetting", 2);
        ProtectedPrefs::SetInt("CurrencyAmount", 150);
        PlayerPrefs::SetFloat("volume", 0.5f);

        ASSERT_GT(PrefsFaults::Injected(), 0) << "the fault must have hit a write";
        EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), 150);
        EXPECT_EQ(ProtectedPrefs::GetInt("PlayerLevel"), 5);
        EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
        EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting"), 2);
        int errorLines = log.Count(LogType::Error, "could not store");
        EXPECT_GE(errorLines, 1);
        EXPECT_LE(errorLines, 2) << "one line per failing store, not one per write";
        EXPECT_EQ(log.Count(LogType::Error, c.message), errorLines) << "the line says what SQLite said";

        if (c.persistent) {
            // Still failing: the timer retries without flooding the log, then stores everything
            // within a second of the fault clearing, without any further write.
            world.RunFor(3.0);
            EXPECT_EQ(log.Count(LogType::Error, "could not store"), errorLines);
            PrefsFaults::Clear();
            world.RunFor(1.1);
        }
        EXPECT_GE(log.Count(LogType::Log, "kept in memory are stored"), 1);

        CloseBoth();
        OpenBoth(world.dataDir());
        EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), 150);
        EXPECT_EQ(ProtectedPrefs::GetInt("PlayerLevel"), 5);
        EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
        EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting"), 2);
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume"), 0.5f);
    }
}

TEST_F(PrefsFaultsTest, ARefusedDeleteAllNeverLetsOldRowsComeBack) {
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("b", 2);
    PrefsFaults::Arm({PrefsFault::DiskFull, 1, false, ""});
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    PlayerPrefs::SetInt("c", 3); // flushes the kept delete first, then writes
    CloseBoth();
    OpenBoth(world.dataDir());
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    EXPECT_EQ(PlayerPrefs::GetInt("c"), 3);
    EXPECT_TRUE(PlayerPrefs::Save());
}

TEST_F(PrefsFaultsTest, WritesStillRefusedAtCloseAreNamedAndTheDiskKeepsTheLastStoredValues) {
    ProtectedPrefs::SetInt("CurrencyAmount", 10);
    PrefsFaults::Arm({PrefsFault::DiskFull, 1, true, "protected-prefs.sqlite"});
    ProtectedPrefs::SetInt("CurrencyAmount", 99);
    EXPECT_FALSE(ProtectedPrefs::Save());
    LogCapture log;
    CloseBoth();
    EXPECT_EQ(log.Count(LogType::Error, "could not be stored before closing and are lost: 'CurrencyAmount'"), 1);
    PrefsFaults::Clear();
    OpenBoth(world.dataDir());
    EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), 10) << "the file holds the last value it accepted, whole";
}

enum class Damage { Garbage, Truncated, ZeroLength };

void DamageFile(const std::filesystem::path& file, Damage d) {
    auto size = std::filesystem::file_size(file);
    switch (d) {
    case Damage::Garbage: {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (uintmax_t i = 0; i < std::max<uintmax_t>(size, 64); ++i) out.put(static_cast<char>((i * 131 + 7) & 0xff));
        break;
    }
    case Damage::Truncated: std::filesystem::resize_file(file, size / 2); break;
    case Damage::ZeroLength: std::filesystem::resize_file(file, 0); break;
    }
}

struct FileDamage {
    const char* name;
    const char* file;
    Damage damage;
    bool plainLost;     // PlayerPrefs starts from defaults
    bool protectedLost; // ProtectedPrefs starts from defaults
    bool movedAside;    // a copy is kept as <file>.corrupt-<time> with one line naming it
};

// Damaged files between two runs: the damaged store starts from defaults, its file kept aside with
// one error line naming it; the other store keeps every value; both take new writes durably.
TEST_F(PrefsFaultsTest, ADamagedStoreFileIsMovedAsideAndOnlyThatStoreStartsFromDefaults) {
    const FileDamage cases[] = {
        {"garbage prefs.sqlite", "prefs.sqlite", Damage::Garbage, true, false, true},
        {"truncated prefs.sqlite", "prefs.sqlite", Damage::Truncated, true, false, true},
        // SQLite reads an empty file as an empty database: nothing to keep, nothing to report.
        {"zero-length prefs.sqlite", "prefs.sqlite", Damage::ZeroLength, true, false, false},
        {"garbage protected-prefs.sqlite", "protected-prefs.sqlite", Damage::Garbage, false, true, true},
        {"truncated protected-prefs.sqlite", "protected-prefs.sqlite", Damage::Truncated, false, true, true},
        {"zero-length protected-prefs.sqlite", "protected-prefs.sqlite", Damage::ZeroLength, false, true, false},
        {"garbage prefs.key", "prefs.key", Damage::Garbage, false, true, true},
        {"truncated prefs.key", "prefs.key", Damage::Truncated, false, true, true},
        {"zero-length prefs.key", "prefs.key", Damage::ZeroLength, false, true, true},
    };
    const std::string filler(200, 'f');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory of its own per case; the fixture's world stays the one runtime.
        const auto dir = Engine::Testing::MakeScratchDir("prefs-damage");
        OpenBoth(dir);
        // Enough rows for the tables to span several pages, so that a cut loses some of them.
        for (int i = 0; i < 60; ++i) {
            PlayerPrefs::SetString("p" + std::to_string(i), filler);
            ProtectedPrefs::SetString("s" + std::to_string(i), filler);
        }
        PlayerPrefs::SetInt("qualitySetting", 2);
        ProtectedPrefs::SetInt("CurrencyAmount", 465);
        CloseBoth();
        DamageFile(dir / c.file, c.damage);

        LogCapture log;
        OpenBoth(dir);
        EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting", -1), c.plainLost ? -1 : 2);
        EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount", -1), c.protectedLost ? -1 : 465);
        EXPECT_EQ(PlayerPrefs::Entries().size(), c.plainLost ? 0u : 61u);
        EXPECT_EQ(ProtectedPrefs::Entries().size(), c.protectedLost ? 0u : 61u);
        auto moved = MovedAside(dir);
        if (c.movedAside) {
            const std::string prefix = std::string(c.file) + ".corrupt-";
            EXPECT_TRUE(std::any_of(moved.begin(), moved.end(),
                                    [&](const auto& p) { return p.filename().string().rfind(prefix, 0) == 0; }))
                << "kept for inspection as " << prefix << "<time>";
            EXPECT_EQ(log.Count(LogType::Error, (dir / c.file).string() + " cannot be read"), 1);
            EXPECT_EQ(log.Count(LogType::Error, ""), 1) << "one line, not one per row";
            EXPECT_EQ(log.Count(LogType::Warning, "failed verification"), 0);
        } else {
            EXPECT_TRUE(moved.empty());
        }

        // The fresh store works and keeps what is written from now on.
        PlayerPrefs::SetInt("after", 1);
        ProtectedPrefs::SetInt("after", 1);
        CloseBoth();
        OpenBoth(dir);
        EXPECT_EQ(PlayerPrefs::GetInt("after"), 1);
        EXPECT_EQ(ProtectedPrefs::GetInt("after"), 1);
        EXPECT_EQ(MovedAside(dir).size(), moved.size()) << "a sound file is not moved again";
        CloseBoth();
        std::filesystem::remove_all(dir);
    }
}

// The plan a whole program under test is given as text (GR_PREFS_FAULTS): which writes of which
// file each text fails (the database's own writes, no store retrying them), how it reads in a log
// line, and texts that are no plan (refused, nothing armed).
TEST_F(PrefsFaultsTest, APlanWrittenAsTextFailsTheWritesItNames) {
    struct Case { const char* text; std::vector<int> failing; const char* says; };
    const Case cases[] = {
        {"disk-full@2", {2}, "write 2 of every store fail as disk-full (database or disk is full)"},
        {"busy@3+", {3, 4, 5, 6, 7, 8}, "write 3 and every later one of every store fail as busy"},
        {"read-only@2-4", {2, 3, 4}, "writes 2 to 4 of every store fail as read-only"},
        {"io-error@5-5:plan.sqlite", {5}, "writes 5 to 5 to plan.sqlite fail as io-error"},
        {"disk-full@1+:other.sqlite", {}, "to other.sqlite"},
    };
    const auto dir = Engine::Testing::MakeScratchDir("prefs-plan");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto db = PrefsDatabase::Open(dir / "plan.sqlite", "prefs", false, PrefsDurability::ProcessCrash, &error);
        ASSERT_TRUE(db) << error;
        ASSERT_TRUE(PrefsFaults::ArmFromText(c.text, &error)) << error;
        EXPECT_NE(PrefsFaults::Describe().find(c.says), std::string::npos) << PrefsFaults::Describe();
        std::vector<int> failing;
        for (int w = 1; w <= 8; ++w)
            if (!db->Put("k", 1, int64_t{w})) failing.push_back(w);
        EXPECT_EQ(failing, c.failing);
        EXPECT_EQ(PrefsFaults::Injected(), static_cast<int>(c.failing.size()));
        PrefsFaults::Clear();
    }
    for (const char* bad : {"", "disk-full", "full@1", "disk-full@0", "disk-full@x", "busy@3-2", "busy@1+:",
                            "busy@1+:../prefs.sqlite", "busy@-3", "busy@1-", "disk-full@9999999999"}) {
        SCOPED_TRACE(bad);
        std::string error;
        EXPECT_FALSE(PrefsFaults::ArmFromText(bad, &error));
        EXPECT_NE(error.find("is not a fault plan"), std::string::npos) << error;
        EXPECT_EQ(PrefsFaults::Describe(), "") << "nothing armed";
    }
    std::filesystem::remove_all(dir);
}

// A data directory that cannot be used at start-up (here its parent is a regular file, which stops
// root too): both stores play from defaults in memory without a line of their own, keep every
// value set, and store them within a second once the directory can be made. A saved game found
// there then wins over the fresh start's values (only keys it lacks are added); a directory that
// never becomes usable is named at close.
TEST_F(PrefsFaultsTest, ADataDirectoryThatCannotBeUsedIsWaitedForInMemory) {
    CloseBoth();
    const auto scratch = Engine::Testing::MakeScratchDir("prefs-wait");
    const auto blocker = scratch / "not-a-dir";
    const auto dir = blocker / "data";
    enum class Then { BecomesUsable, HoldsASavedGame, NeverUsable };
    for (Then then : {Then::BecomesUsable, Then::HoldsASavedGame, Then::NeverUsable}) {
        SCOPED_TRACE(static_cast<int>(then));
        const auto saved = scratch / "saved";
        if (then == Then::HoldsASavedGame) { // a game saved earlier, put in place when the directory recovers
            OpenBoth(saved);
            ProtectedPrefs::SetInt("CurrencyAmount", 500);
            ProtectedPrefs::SetInt("PlayerLevel", 9);
            PlayerPrefs::SetString("gone", "saved");
            CloseBoth();
        }
        std::ofstream(blocker) << "x";
        LogCapture log;
        // Holders of copies of the values learn which ones the database replaced.
        std::vector<std::vector<std::string>> adopted, adoptedProtected;
        Subscription a(PlayerPrefs::StoredValuesAdopted(), PlayerPrefs::StoredValuesAdopted().Subscribe(
                                                                [&](const auto& keys) { adopted.push_back(keys); }));
        Subscription b(ProtectedPrefs::StoredValuesAdopted(),
                       ProtectedPrefs::StoredValuesAdopted().Subscribe([&](const auto& keys) {
                           EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), keys.empty() ? 40 : 500); // already in memory
                           adoptedProtected.push_back(keys);
                       }));
        ASSERT_TRUE(PlayerPrefs::OpenWhenUsable(dir));
        ASSERT_TRUE(ProtectedPrefs::OpenWhenUsable(dir));
        EXPECT_TRUE(PlayerPrefs::IsWaitingForDirectory());
        EXPECT_TRUE(ProtectedPrefs::IsWaitingForDirectory());
        EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount", -1), -1); // defaults
        ProtectedPrefs::SetInt("CurrencyAmount", 40);
        ProtectedPrefs::SetInt("PlayerLevel", 3);
        PlayerPrefs::SetInt("qualitySetting", 2);
        PlayerPrefs::SetString("gone", "x");
        PlayerPrefs::DeleteKey("gone");
        world.RunFor(2.5); // tried again, still unusable: nothing logged
        EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), 40);
        EXPECT_EQ(log.Count(LogType::Error, ""), 0);
        EXPECT_EQ(log.Count(LogType::Warning, ""), 0);
        if (then == Then::NeverUsable) {
            CloseBoth();
            EXPECT_EQ(log.Count(LogType::Error, "writes made while the data directory could not be used are lost"), 2);
            EXPECT_FALSE(std::filesystem::is_directory(dir));
            std::filesystem::remove(blocker);
            continue;
        }
        std::filesystem::remove(blocker);
        std::filesystem::create_directory(blocker);
        if (then == Then::HoldsASavedGame) std::filesystem::rename(saved, dir);
        world.RunFor(1.1);
        EXPECT_FALSE(PlayerPrefs::IsWaitingForDirectory());
        EXPECT_FALSE(ProtectedPrefs::IsWaitingForDirectory());
        EXPECT_TRUE(PlayerPrefs::IsOpen() && ProtectedPrefs::IsOpen());
        EXPECT_EQ(log.Count(LogType::Log, "is open now"), 2);
        const bool savedGame = then == Then::HoldsASavedGame;
        using Keys = std::vector<std::string>;
        const Keys noKeys;
        ASSERT_EQ(adopted.size(), 1u); // once per store
        ASSERT_EQ(adoptedProtected.size(), 1u);
        EXPECT_EQ(adopted[0], savedGame ? Keys{"gone"} : noKeys);
        EXPECT_EQ(adoptedProtected[0], savedGame ? Keys({"CurrencyAmount", "PlayerLevel"}) : noKeys);
        EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), savedGame ? 500 : 40); // read at once
        PlayerPrefs::SetFloat("volume", 0.5f); // and written through from now on
        CloseBoth();
        OpenBoth(dir);
        EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), savedGame ? 500 : 40);
        EXPECT_EQ(ProtectedPrefs::GetInt("PlayerLevel"), savedGame ? 9 : 3);
        EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting"), 2); // a key only the run has
        EXPECT_EQ(PlayerPrefs::GetString("gone", "-"), savedGame ? "saved" : "-");
        EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("volume"), 0.5f);
        CloseBoth();
        std::filesystem::remove_all(blocker);
    }
    OpenBoth(world.dataDir());
    std::filesystem::remove_all(scratch);
}

} // namespace

// The directory becomes usable and the store closes before its next try (they are a second
// apart, and a quit can come in between): the close tries once more, so the run's values are
// stored instead of being named as lost.
TEST_F(PrefsFaultsTest, ADirectoryThatBecameUsableJustBeforeTheCloseStillGetsTheValues) {
    CloseBoth();
    const auto scratch = Engine::Testing::MakeScratchDir("prefs-wait-close");
    const auto blocker = scratch / "not-a-dir";
    const auto dir = blocker / "data";
    std::ofstream(blocker) << "x";
    LogCapture log;
    ASSERT_TRUE(PlayerPrefs::OpenWhenUsable(dir));
    ASSERT_TRUE(ProtectedPrefs::OpenWhenUsable(dir));
    PlayerPrefs::SetInt("qualitySetting", 2);
    ProtectedPrefs::SetInt("CurrencyAmount", 40);
    world.RunFor(1.5); // tried, still unusable
    std::filesystem::remove(blocker);
    std::filesystem::create_directory(blocker);
    CloseBoth(); // before the next try
    EXPECT_EQ(log.Count(LogType::Error, "are lost"), 0);
    EXPECT_EQ(log.Count(LogType::Log, "is open now"), 2);
    OpenBoth(dir);
    EXPECT_EQ(PlayerPrefs::GetInt("qualitySetting"), 2);
    EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), 40);
    CloseBoth();
    OpenBoth(world.dataDir());
    std::filesystem::remove_all(scratch);
}
