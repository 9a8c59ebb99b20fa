// The real game under storage faults: writes refused below the preference stores (GR_PREFS_FAULTS:
// a full disk, a lock held past the timeout, a read-only file) and a data directory that cannot be
// used at start-up. The game plays through every one of them, says so once, and the player keeps
// the coins and the level the same play earns on a sound disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/json/Json.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "support/ProcessRun.h"
#include "support/TestWorld.h"

namespace {

using Engine::Testing::ProcessEnv;
using Engine::Testing::ProcessStreams;

struct Scratch {
    std::filesystem::path dir = Engine::Testing::MakeScratchDir("gr-prefs-faults");
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Lines of `text` containing `needle`.
int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// A fixed play: the bot on the manual clock, offline, the same seed every time.
std::vector<std::string> Play(const std::filesystem::path& dataDir, int seconds) {
    return {"--headless", "--autoplay", "--offline", "--seed", "7", "--fixed-dt", "0.02",
            "--seconds", std::to_string(seconds), "--data-dir", dataDir.string()};
}

Engine::Testing::ProcessRun RunGame(const std::vector<std::string>& args, const ProcessEnv& env = {}) {
    return Engine::Testing::RunProcess(GR_GATERUNNER_BIN, args, env, ProcessStreams::Separate);
}

// What the player keeps: coins, level, the progress level the GM client counts.
struct Kept {
    int64_t coins = -1, level = -1, progressLevel = -1;
    bool operator==(const Kept&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Kept& k) {
    return o << "coins " << k.coins << ", level " << k.level << ", progress level " << k.progressLevel;
}

Kept Dump(const std::filesystem::path& dataDir) {
    auto r = RunGame({"--dump-prefs", "--data-dir", dataDir.string()});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    auto j = Engine::JsonReader::Parse(r.output);
    if (!j || !j->is_object()) {
        ADD_FAILURE() << "--dump-prefs printed no object: " << r.output;
        return {};
    }
    return {j->value("CurrencyAmount", int64_t{-1}), j->value("PlayerLevel", int64_t{-1}),
            j->value("gmProgressLevel", int64_t{-1})};
}

} // namespace

TEST(PrefsFaultsProcessTest, TheGamePlaysThroughRefusedWritesAndKeepsTheCoinsAndTheLevel) {
    // The same play on a sound disk: what the player must have after each faulty one.
    Scratch sound;
    auto reference = RunGame(Play(sound.dir, 120));
    ASSERT_EQ(reference.exitCode, 0) << reference.errors;
    const Kept expected = Dump(sound.dir);
    ASSERT_GE(expected.level, 2) << "the play finishes levels";
    ASSERT_GT(expected.coins, 0);

    struct Case {
        const char* plan;
        int failingStores; // error lines while writes fail: one per store
        bool clears;       // the fault ends during the play
    };
    const Case cases[] = {
        {"disk-full@5-60", 2, true},
        {"busy@3-40:protected-prefs.sqlite", 1, true},
        {"read-only@10-80:prefs.sqlite", 1, true},
        {"io-error@20-45", 2, true},
        {"disk-full@5+", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        Scratch data;
        auto r = RunGame(Play(data.dir, 120), {{"GR_PREFS_FAULTS", c.plan}});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_EQ(Count(r.errors, "GR_PREFS_FAULTS=" + std::string(c.plan) + " (a test hook)"), 1) << r.errors;
        EXPECT_EQ(Count(r.errors, "could not store"), c.failingStores) << r.errors;
        if (c.clears) {
            EXPECT_EQ(Count(r.errors + r.output, "writes kept in memory are stored"), c.failingStores);
            EXPECT_EQ(Count(r.errors, "are lost"), 0) << r.errors;
            EXPECT_EQ(Dump(data.dir), expected);
        } else {
            // A disk that stays full to the end: what it refused is named as lost, and the stores
            // hold the last values they accepted, whole, for the next start.
            EXPECT_EQ(Count(r.errors, "could not be stored before closing and are lost"), 2) << r.errors;
            EXPECT_NE(r.errors.find("'CurrencyAmount'"), std::string::npos);
            EXPECT_LT(Dump(data.dir).level, expected.level);
        }
        // A normal start after the faults plays on from what was kept, writing as usual.
        auto next = RunGame(Play(data.dir, 120));
        ASSERT_EQ(next.exitCode, 0) << next.errors;
        EXPECT_EQ(Count(next.errors, "Prefs"), 0) << next.errors;
        Kept after = Dump(data.dir);
        if (c.clears) {
            EXPECT_GT(after.coins, expected.coins);
            EXPECT_GE(after.level, expected.level);
            EXPECT_GE(after.progressLevel, expected.progressLevel);
        } else {
            EXPECT_GE(after.level, 2);
        }
    }

    // A plan that is not one stops the start with one line naming the variable.
    Scratch data;
    auto bad = RunGame(Play(data.dir, 1), {{"GR_PREFS_FAULTS", "disk-full@zero"}});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(Count(bad.errors, "\n"), 1) << bad.errors;
    EXPECT_NE(bad.errors.find("GR_PREFS_FAULTS: 'disk-full@zero' is not a fault plan"), std::string::npos) << bad.errors;
}

// A data directory that cannot be used (its parent is a regular file: root cannot get past that,
// unlike permission bits). The game plays from defaults in memory with one line naming the
// directory; once the directory can be made it stores what it holds, and the player has what the
// same play earns on a sound disk. One that never can be made loses only this run's values.
TEST(PrefsFaultsProcessTest, AnUnusableDataDirectoryIsPlayedInMemoryAndStoredOnceItCanBeWritten) {
    Scratch sound;
    ASSERT_EQ(RunGame(Play(sound.dir, 200)).exitCode, 0);
    const Kept expected = Dump(sound.dir);
    ASSERT_GE(expected.level, 3);

    Scratch scratch;
    const auto blocker = scratch.dir / "not-a-dir";
    const auto dataDir = blocker / "gaterunner";
    std::ofstream(blocker) << "x";
    {
        Engine::Testing::ChildProcess game(GR_GATERUNNER_BIN, Play(dataDir, 200));
        ASSERT_TRUE(game.started());
        auto line = game.WaitForLine("the game plays from defaults in memory");
        ASSERT_TRUE(line) << game.Output();
        EXPECT_NE(line->find(dataDir.string()), std::string::npos) << *line;
        EXPECT_NE(line->find("Not a directory"), std::string::npos) << *line;
        // The directory becomes usable while the game plays: once the level runs, so the stores
        // are surely waiting for it (on a busy machine the line above can come well before they
        // open, and a directory fixed in between is simply opened).
        ASSERT_TRUE(game.WaitForLine("portal activated")) << game.Output();
        std::filesystem::remove(blocker);
        std::filesystem::create_directory(blocker);
        auto code = game.WaitFor(std::chrono::seconds(120));
        ASSERT_TRUE(code);
        EXPECT_EQ(*code, 0) << game.Output();
        const std::string out = game.Output();
        EXPECT_EQ(Count(out, "is open now"), 2) << out; // each store, naming its file
        // The start line, and at most one of the SDK call log that could not append meanwhile.
        EXPECT_LE(Count(out, "error:"), 2) << out;
    }
    EXPECT_EQ(Dump(dataDir), expected);

    // Never usable: the game still plays to its end; at the end each store says its values are lost.
    std::filesystem::remove_all(blocker);
    std::ofstream(blocker) << "x";
    auto r = RunGame(Play(dataDir, 120));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(Count(r.errors, "the game plays from defaults in memory"), 1) << r.errors;
    EXPECT_EQ(Count(r.errors, "writes made while the data directory could not be used are lost"), 2) << r.errors;
    EXPECT_LE(Count(r.errors, "error:"), 4) << r.errors; // and at most one of the SDK call log
    EXPECT_TRUE(std::filesystem::is_regular_file(blocker));
}

// What becomes usable is a saved game: the player's stats of an earlier start (5000 coins, level 9,
// the GM client's progress level 9) put in place while the game plays from defaults. It wins end
// to end: the game plays on from it, and the player ends with the saved coins and level plus what
// was earned after, never with the fresh start's coins and level written back over them; the GM
// client's level keeps step with the player's.
TEST(PrefsFaultsProcessTest, ASavedGameFoundOnceTheDataDirectoryCanBeUsedIsPlayedOn) {
    Scratch scratch;
    const auto saved = scratch.dir / "saved";
    ASSERT_TRUE(Engine::ProtectedPrefs::Open(saved / "gaterunner"));
    Engine::ProtectedPrefs::SetInt("CurrencyAmount", 5000);
    Engine::ProtectedPrefs::SetInt("PlayerLevel", 9);
    Engine::ProtectedPrefs::SetBool("FirstLevelCompleted", true);
    Engine::ProtectedPrefs::Close();
    ASSERT_TRUE(Engine::PlayerPrefs::Open(saved / "gaterunner")); // the GM client's level counter
    Engine::PlayerPrefs::SetInt("gmProgressGameStart", 1);
    Engine::PlayerPrefs::SetInt("gmProgressLevel", 9);
    Engine::PlayerPrefs::Close();

    // The parent of the data directory is a link to a regular file; it is switched to the saved
    // game's parent in one step (a link renamed over it), so the game, which tries every second,
    // never finds an empty directory in between and makes a fresh store there.
    const auto file = scratch.dir / "file";
    std::ofstream(file) << "x";
    const auto parent = scratch.dir / "not-a-dir";
    const auto dataDir = parent / "gaterunner";
    std::filesystem::create_symlink(file, parent);
    Engine::Testing::ChildProcess game(GR_GATERUNNER_BIN, Play(dataDir, 120));
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.WaitForLine("the game plays from defaults in memory")) << game.Output();
    ASSERT_TRUE(game.WaitForLine("portal activated")) << game.Output(); // the stores wait, the level runs
    std::filesystem::create_directory_symlink(saved, scratch.dir / "switch");
    std::filesystem::rename(scratch.dir / "switch", parent);
    auto code = game.WaitFor(std::chrono::seconds(120));
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0) << game.Output();
    const std::string out = game.Output();
    // The saved stats are kept; the run adds only the stats the saved game lacks.
    EXPECT_EQ(Count(out, "protected-prefs.sqlite is open now; 3 stored values kept, 4 values of this run added"), 1)
        << out;
    const Kept kept = Dump(dataDir);
    EXPECT_GT(kept.coins, 5000) << kept; // coins picked up after the saved game was found add to it
    EXPECT_GE(kept.level, 9) << kept;
    EXPECT_EQ(kept.progressLevel, kept.level) << kept; // the level being played counted as the saved game's
}
