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

} // namespace
