/*
 * Exercises two key-value stores kept in SQLite files, one plain and one whose rows carry a MAC,
 * and the wrapper types that keep a number masked in memory. The stores are reached through static
 * calls, so what one test leaves open would reach the next; the fixture therefore opens both on
 * its TestWorld's directory and closes both at the end. Durability is judged by closing and
 * reopening, or by forking a child that dies by SIGKILL and reading what it left behind. An open
 * store locks its file, so the tests that edit or hand over a file close the store first.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/prefs/Obscured.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {

// Closing drops the in-memory copies, so whatever a getter returns afterwards came from the files
// in `dir`. It returns void because gtest's ASSERT macros can only be used in void functions.
void Reopen(const std::filesystem::path& dir) {
    PlayerPrefs::Close();
    ProtectedPrefs::Close();
    ASSERT_TRUE(PlayerPrefs::Open(dir));
    ASSERT_TRUE(ProtectedPrefs::Open(dir));
}

// Runs `body` in a forked child that is killed with SIGKILL as soon as `body` returns: nothing
// after the setters (no destructors, no close) gets a chance to run.
void InChildKilledAfter(const std::function<void()>& body) {
    pid_t pid = ::fork();
    // A failed fork gives -1, which must not reach waitpid, where it would mean "wait for any
    // child".
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        ::raise(SIGKILL);
        ::_exit(3); // not reached
    }
    int status = 0;
    // Reaping the child here also guarantees that it is gone, and its file locks with it, before
    // the caller reopens the stores.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that got past the kill would exit normally with 3 and fail this check. The message
    // prints the raw wait status, which on Linux puts the exit code in the second byte, so 3 shows
    // as 768.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child status " << status;
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
}

// Edits a database behind the store's back through a connection of its own. The store must be
// closed first, or its lock makes the statement fail. The error text is copied and both the text
// and the connection are released before the last assertion, because a failing ASSERT returns at
// once and would leak them.
void ExecSql(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // SQLite leaves `err` null on success, and a std::string must not be built from a null
    // pointer.
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// The stores are opened before each test body and closed before `world` is destroyed, since gtest
// runs TearDown ahead of the fixture's destructor.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override { Reopen(world.dataDir()); }
    void TearDown() override {
        PlayerPrefs::Close();
        ProtectedPrefs::Close();
    }
    TestWorld world;
};

// The quote would end an SQL literal early if a key were pasted into a statement, so this key only
// round-trips when it is bound or escaped.
const std::string kOddKey = "x'); DROP TABLE prefs; --";
// The explicit length of 22 bytes is needed because the literal has a NUL after the first word and
// would otherwise be cut there. The four accented letters take two bytes each in UTF-8, so count
// bytes, not characters, when changing the text.
const std::string kOddText = std::string("ünï\0cødé \"quoted\" ", 22) + "\n";

} // namespace

TEST_F(PrefsTest, EveryTypeRoundTripsThroughTheDatabase) {
    // The two ends of the int range show that no sign or width is lost on the way through the
    // database.
    PlayerPrefs::SetInt("min", INT_MIN);
    PlayerPrefs::SetInt("max", INT_MAX);
    // This is below the smallest normal float, about 1.18e-38, so it is a subnormal that a
    // careless text conversion could round to zero. One third has no exact binary form and needs
    // all its bits kept.
    PlayerPrefs::SetFloat("tiny", 1.0e-38f);
    PlayerPrefs::SetFloat("third", 1.0f / 3.0f);
    PlayerPrefs::SetFloat("nan", std::nanf(""));
    PlayerPrefs::SetString("empty", "");
    PlayerPrefs::SetString(kOddKey, kOddText);

    ProtectedPrefs::SetInt("CurrencyAmount", -7);
    ProtectedPrefs::SetFloat("f", -0.1f);
    ProtectedPrefs::SetString("s", kOddText);
    ProtectedPrefs::SetBool("Vibration", true);
    ProtectedPrefs::SetBool("FirstLevelCompleted", false);
    ProtectedPrefs::SetLong("ticks", INT64_MIN + 1);

    // The reopen at the end of the body separates the passes: pass 0 reads what the setters left
    // in memory, pass 1 reads what was loaded again. Pass 1 reopens too, so the entry counts below
    // are also taken from disk.
    for (int pass = 0; pass < 2; ++pass) { // from the in-memory copy, then from disk
        SCOPED_TRACE(pass == 0 ? "in memory" : "after reopen");
        EXPECT_EQ(PlayerPrefs::GetInt("min"), INT_MIN);
        EXPECT_EQ(PlayerPrefs::GetInt("max"), INT_MAX);
        EXPECT_EQ(PlayerPrefs::GetFloat("tiny"), 1.0e-38f);
        EXPECT_EQ(PlayerPrefs::GetFloat("third"), 1.0f / 3.0f);
        // NaN compares unequal to itself, so EXPECT_EQ could not pass here.
        EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan")));
        EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
        // The default "d" tells a stored empty string from a missing key, which would give "d".
        EXPECT_EQ(PlayerPrefs::GetString("empty", "d"), "");
        EXPECT_EQ(PlayerPrefs::GetString(kOddKey), kOddText);

        EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), -7);
        EXPECT_EQ(ProtectedPrefs::GetFloat("f"), -0.1f);
        EXPECT_EQ(ProtectedPrefs::GetString("s"), kOddText);
        EXPECT_TRUE(ProtectedPrefs::GetBool("Vibration"));
        // The default is the opposite of the stored value, so a lost entry would read as true and
        // fail.
        EXPECT_FALSE(ProtectedPrefs::GetBool("FirstLevelCompleted", true));
        EXPECT_EQ(ProtectedPrefs::GetLong("ticks"), INT64_MIN + 1);
        Reopen(world.dataDir());
    }
    // One entry for each distinct key set above, seven plain and six protected; adding a setter
    // means changing these counts.
    EXPECT_EQ(PlayerPrefs::Entries().size(), 7u);
    EXPECT_EQ(ProtectedPrefs::Entries().size(), 6u);
    EXPECT_EQ(PlayerPrefs::Entries().front().key, "empty"); // key order
}

TEST_F(PrefsTest, AKeyHoldsOneTypeAndAbsentKeysGiveTheDefault) {
    EXPECT_EQ(PlayerPrefs::GetInt("none", 5), 5);
    EXPECT_EQ(PlayerPrefs::GetString("none", "d"), "d");
    EXPECT_FALSE(PlayerPrefs::HasKey("none"));

    PlayerPrefs::SetInt("k", 3);
    // A getter of another type does not convert: the stored 3 does not come back as 3.0, the
    // caller gets its own default of 1.5.
    EXPECT_EQ(PlayerPrefs::GetFloat("k", 1.5f), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetString("k", "d"), "d");
    PlayerPrefs::SetString("k", "now text"); // replaces the int
    Reopen(world.dataDir());
    // After the reopen the old int must not reappear, which would happen if the text had been
    // added beside it instead of replacing it.
    EXPECT_EQ(PlayerPrefs::GetInt("k", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("k"), "now text");

    ProtectedPrefs::SetBool("b", true);
    // Bool and int are distinct types in the protected store as well: the stored true does not
    // read as 1, and below the stored 1 does not read as true.
    EXPECT_EQ(ProtectedPrefs::GetInt("b", 9), 9);
    ProtectedPrefs::SetInt("i", 1);
    EXPECT_FALSE(ProtectedPrefs::GetBool("i"));

    // The two stores keep the same key name apart.
    PlayerPrefs::SetInt("CurrencyAmount", 1);
    ProtectedPrefs::SetInt("CurrencyAmount", 2);
    Reopen(world.dataDir());
    EXPECT_EQ(PlayerPrefs::GetInt("CurrencyAmount"), 1);
    EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), 2);
}

// Each store loses a different key of the same pair, so a delete that reached the wrong store
// would show up in the checks after the reopen.
TEST_F(PrefsTest, DeleteKeyAndDeleteAllAreDurable) {
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("b", 2);
    ProtectedPrefs::SetInt("a", 1);
    ProtectedPrefs::SetInt("b", 2);
    PlayerPrefs::DeleteKey("a");
    ProtectedPrefs::DeleteKey("b");
    // Deleting an absent key must be harmless; "b" is checked below to have survived it.
    PlayerPrefs::DeleteKey("never-there");
    Reopen(world.dataDir());
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);
    EXPECT_EQ(ProtectedPrefs::GetInt("a"), 1);
    EXPECT_FALSE(ProtectedPrefs::HasKey("b"));

    PlayerPrefs::DeleteAll();
    ProtectedPrefs::DeleteAll();
    // Empty at once in memory, and empty again after the reopen, so DeleteAll has to clear both
    // the copy and the file.
    EXPECT_TRUE(PlayerPrefs::Entries().empty());
    Reopen(world.dataDir());
    EXPECT_TRUE(PlayerPrefs::Entries().empty());
    EXPECT_TRUE(ProtectedPrefs::Entries().empty());
    PlayerPrefs::SetInt("after", 1); // the store is usable after DeleteAll
    Reopen(world.dataDir());
    EXPECT_EQ(PlayerPrefs::GetInt("after"), 1);
}

TEST_F(PrefsTest, AWriteSurvivesTheProcessBeingKilledRightAfterTheSetter) {
    PlayerPrefs::SetInt("before", 1);
    PlayerPrefs::Close(); // a connection must not cross fork
    ProtectedPrefs::Close();
    auto dir = world.dataDir();
    // `dir` is captured by value and the stores are opened inside the child, so the child works on
    // connections of its own. There is no Close: what the parent finds must have been written by
    // the setters themselves.
    InChildKilledAfter([dir] {
        PlayerPrefs::Open(dir);
        ProtectedPrefs::Open(dir);
        for (int i = 0; i < 50; ++i) PlayerPrefs::SetInt("counter", i);
        PlayerPrefs::SetString("last", "written by the child");
        PlayerPrefs::DeleteKey("before");
        ProtectedPrefs::SetInt("CurrencyAmount", 1234);
        ProtectedPrefs::SetBool("Vibration", false);
    });
    Reopen(dir);
    // The loop writes 0 to 49 under one key, so 49 shows that the very last of the quick
    // overwrites arrived, not just some of them.
    EXPECT_EQ(PlayerPrefs::GetInt("counter"), 49);
    EXPECT_EQ(PlayerPrefs::GetString("last"), "written by the child");
    EXPECT_FALSE(PlayerPrefs::HasKey("before"));
    EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), 1234);
    // HasKey together with the default of true proves that the false was stored and is not merely
    // what an absent key gives.
    EXPECT_TRUE(ProtectedPrefs::HasKey("Vibration"));
    EXPECT_FALSE(ProtectedPrefs::GetBool("Vibration", true));
}

TEST_F(PrefsTest, KilledMidStreamTheStoreComesBackWholeWithEveryConfirmedWrite) {
    // The fixture's connections are closed before the first fork, and each round closes its own at
    // the end, so no child inherits an open one.
    PlayerPrefs::Close();
    ProtectedPrefs::Close();
    auto dir = world.dataDir();
    for (int round = 0; round < 3; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) { // writes forever, confirming each write once its setter has returned
            ::close(fds[0]);
            PlayerPrefs::Open(dir);
            ProtectedPrefs::Open(dir);
            // Counting restarts at 1 in each round, overwriting the larger numbers of the round
            // before.
            for (int i = 1;; ++i) {
                PlayerPrefs::SetInt("n", i);
                // The text is one letter repeated, with length and letter both taken from i: i =
                // 27 gives 27 times 'b', i = 700 gives an empty string. A mixture of two writes
                // would therefore show as two different letters.
                PlayerPrefs::SetString("text", std::string(static_cast<size_t>(i % 700), 'a' + i % 26));
                ProtectedPrefs::SetInt("n", i);
                // The number is sent only after all three setters have returned, so receiving i
                // means that both stores had accepted i. Four bytes are well under PIPE_BUF, so a
                // number goes into the pipe whole.
                if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(1);
            }
        }
        ::close(fds[1]);
        int confirmed = 0, v = 0;
        // The rounds wait for 200, 350 and 500 confirmations, so the kill falls at different
        // points of the stream. Reading also stops if the child dies early, because the parent has
        // closed its own write end.
        int wanted = 200 + round * 150;
        while (confirmed < wanted && ::read(fds[0], &v, sizeof v) == sizeof v) confirmed = v;
        ::kill(pid, SIGKILL); // somewhere inside a later write
        ::waitpid(pid, nullptr, 0);
        ::close(fds[0]);

        Reopen(dir);
        int n = PlayerPrefs::GetInt("n");
        // The child may have written further before the signal took effect, so n can be larger
        // than the last number read but must not be smaller.
        EXPECT_GE(n, confirmed) << "a confirmed write was lost";
        EXPECT_GE(ProtectedPrefs::GetInt("n"), confirmed);
        std::string text = PlayerPrefs::GetString("text", "?");
        // Every character must equal the first one; the empty case is tested first because text[0]
        // would then be no real letter.
        EXPECT_TRUE(text.empty() || text.find_first_not_of(text[0]) == std::string::npos) << "a torn value";
        PlayerPrefs::Close();
        ProtectedPrefs::Close();
    }
}

// While the stores are open, a second process that tries to read either file must be turned away
// with SQLITE_BUSY, and the holder must be able to go on writing.
TEST_F(PrefsTest, OneProcessHoldsTheStoreAtATime) {
    PlayerPrefs::SetInt("held", 1);
    ProtectedPrefs::SetInt("held", 1);
    for (auto file : {PlayerPrefs::FilePath(world.dataDir()), ProtectedPrefs::FilePath(world.dataDir())}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) { // a second process: its own connection, the inherited one left untouched
            sqlite3* db = nullptr;
            // Without the CREATE flag a wrong path is an error instead of a new empty database.
            int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            // Opening alone touches little of the file, so a query is needed to run into the lock.
            // The child turns BUSY into exit code 0 and everything else, a successful read
            // included, into 1.
            if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
            ::_exit(rc == SQLITE_BUSY ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // WIFEXITED comes first because the exit status means nothing for a child that died by a
        // signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << file << " was readable from a second process";
    }
    EXPECT_EQ(PlayerPrefs::GetInt("held"), 1); // the holder goes on undisturbed
    PlayerPrefs::SetInt("held", 2);
    Reopen(world.dataDir());
    EXPECT_EQ(PlayerPrefs::GetInt("held"), 2);
}

// A row's MAC has to bind the key, the type and the value together. Each of the three edits breaks
// one of these links, while the untouched rows must still read normally.
TEST_F(PrefsTest, AnEditedProtectedValueReadsAsAbsentWithAWarning) {
    ProtectedPrefs::SetInt("CurrencyAmount", 10);
    ProtectedPrefs::SetInt("PlayerLevel", 3);
    ProtectedPrefs::SetInt("LeaderboardPosition", 8);
    ProtectedPrefs::SetBool("Vibration", true);
    ProtectedPrefs::SetString("Name", "kept");
    // The store has to let go of its file before ExecSql can write to it.
    ProtectedPrefs::Close();

    auto db = ProtectedPrefs::FilePath(world.dataDir());
    // 1. a new value, 2. another key's valid value and MAC copied over, 3. the type tag changed.
    ExecSql(db, "UPDATE protected_prefs SET value = '999999' WHERE key = 'CurrencyAmount';");
    // Value and MAC are copied as a pair, so they still fit each other; the row can only be
    // rejected because the MAC also depends on the key name.
    ExecSql(db, "UPDATE protected_prefs SET (value, mac) = (SELECT value, mac FROM protected_prefs WHERE key = "
                "'LeaderboardPosition') WHERE key = 'PlayerLevel';");
    ExecSql(db, "UPDATE protected_prefs SET type = 1 WHERE key = 'Vibration';");

    // Capturing starts before Open, so a warning is counted whether loading or a later lookup
    // raises it.
    LogCapture log;
    ASSERT_TRUE(ProtectedPrefs::Open(world.dataDir()));
    for (const char* key : {"CurrencyAmount", "PlayerLevel", "Vibration"}) {
        EXPECT_FALSE(ProtectedPrefs::HasKey(key)) << key;
        // Exactly one warning per bad key, with the key name in single quotes; the quotes keep a
        // longer name that contains this one from being counted.
        EXPECT_EQ(log.Count(LogType::Warning, std::string("'") + key + "'"), 1) << key;
    }
    EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount", -1), -1);
    EXPECT_EQ(ProtectedPrefs::GetInt("LeaderboardPosition"), 8);
    EXPECT_EQ(ProtectedPrefs::GetString("Name"), "kept");
    EXPECT_EQ(log.Count(LogType::Warning, "Name"), 0);

    // Writing the key again gives a value that verifies.
    ProtectedPrefs::SetInt("CurrencyAmount", 11);
    Reopen(world.dataDir());
    EXPECT_EQ(ProtectedPrefs::GetInt("CurrencyAmount"), 11);
}

// The MAC key lives in a file beside the database, so a database copied without it, or one whose
// key file is gone, must read as if its values were absent.
TEST_F(PrefsTest, TheMacKeyIsPerInstallAndPrivate) {
    ProtectedPrefs::SetInt("CurrencyAmount", 10);
    auto keyFile = ProtectedPrefs::KeyFilePath(world.dataDir());
    struct stat st {};
    ASSERT_EQ(::stat(keyFile.c_str(), &st), 0);
    // The mask strips the file type bits from st_mode; 0600 leaves reading and writing to the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another install has another key: its database does not verify with ours.
    auto other = Engine::Testing::MakeScratchDir("gr-prefs-other");
    ProtectedPrefs::Close(); // closing folds the write-ahead log into the file
    // Only the database is copied, not the key file, so the store opened on `other` cannot have
    // the key the row was signed with.
    std::filesystem::copy_file(ProtectedPrefs::FilePath(world.dataDir()), ProtectedPrefs::FilePath(other));
    {
        LogCapture log;
        ASSERT_TRUE(ProtectedPrefs::Open(other));
        EXPECT_FALSE(ProtectedPrefs::HasKey("CurrencyAmount"));
        EXPECT_EQ(log.Count(LogType::Warning, "CurrencyAmount"), 1);
    }
    ProtectedPrefs::Close();
    std::filesystem::remove_all(other);

    // Losing the key file loses the protected values, never to a crash.
    std::filesystem::remove(keyFile);
    // Open has to succeed without the file and create a new key. The old row was signed with the
    // lost one, so it reads as absent.
    ASSERT_TRUE(ProtectedPrefs::Open(world.dataDir()));
    EXPECT_FALSE(ProtectedPrefs::HasKey("CurrencyAmount"));
    EXPECT_TRUE(std::filesystem::exists(keyFile));
}

// Plain TEST instead of the fixture, because the point is what happens before any Open and after
// the TestWorld goes; the inner blocks control when each world ends.
TEST(PrefsLifecycleTest, UnopenedStoreIsMemoryOnlyAndEveryStoreEndsWithItsRuntime) {
    std::filesystem::path dir;
    {
        TestWorld w;
        dir = w.dataDir();
        LogCapture log;
        PlayerPrefs::SetInt("m", 1);
        PlayerPrefs::SetInt("m", 2);
        EXPECT_EQ(PlayerPrefs::GetInt("m"), 2);
        // Two writes but one warning: it is given once, not per call.
        EXPECT_EQ(log.Count(LogType::Warning, "not open"), 1);
        EXPECT_FALSE(PlayerPrefs::IsOpen());
    }
    EXPECT_FALSE(PlayerPrefs::HasKey("m")) << "the memory-only store ends with its runtime";
    {
        TestWorld w;
        ASSERT_TRUE(PlayerPrefs::Open(w.dataDir()));
        ASSERT_TRUE(ProtectedPrefs::Open(w.dataDir()));
        PlayerPrefs::SetInt("k", 1);
        ProtectedPrefs::SetInt("k", 1);
        PlayerPrefs::Close(); // closed and reopened: the hook of the first Open must not close the second
        // Each Open may leave a hook that runs when the runtime ends. The store must be open here
        // and closed after the block, even though it was closed by hand in between.
        ASSERT_TRUE(PlayerPrefs::Open(w.dataDir()));
        EXPECT_TRUE(PlayerPrefs::IsOpen());
    }
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    EXPECT_FALSE(ProtectedPrefs::IsOpen());
    EXPECT_FALSE(PlayerPrefs::HasKey("k"));
    EXPECT_FALSE(ProtectedPrefs::HasKey("k"));
}

// The path runs through a regular file, so the directory cannot be created even by root, which a
// test based on permissions could not promise.
TEST(PrefsOpenTest, AnUnusableDirectoryFailsWithAnError) {
    auto dir = Engine::Testing::MakeScratchDir("gr-prefs-bad");
    auto blocker = dir / "file";
    { std::ofstream(blocker) << "x"; }
    LogCapture log;
    // The errors are expected, so they are kept off the test output while LogCapture still counts
    // them.
    Debug::SetStderrEnabled(false);
    EXPECT_FALSE(PlayerPrefs::Open(blocker / "sub"));
    EXPECT_FALSE(PlayerPrefs::IsOpen());
    EXPECT_FALSE(ProtectedPrefs::Open(blocker / "sub"));
    EXPECT_GE(log.Count(LogType::Error, "PlayerPrefs: cannot open"), 1);
    EXPECT_GE(log.Count(LogType::Error, "ProtectedPrefs: cannot"), 1);
    std::filesystem::remove_all(dir);
}

// The wrappers must behave like the plain types in arithmetic, copies and conversions: 10 + 5 + 1
// reads back as 16.
TEST(ObscuredTest, ValuesReadBackAndAreNotStoredPlain) {
    ObscuredInt coins = 10;
    coins += 5;
    ++coins;
    EXPECT_EQ(static_cast<int>(coins), 16);
    // The copy must decode on its own after `coins` gets a new value and a new mask.
    ObscuredInt copy = coins;
    coins = 100;
    EXPECT_EQ(copy.Get(), 16);
    EXPECT_EQ(coins.Get(), 100);

    ObscuredFloat f = 0.25f;
    f *= 2.0f;
    EXPECT_EQ(f.Get(), 0.5f);
    ObscuredBool b = true;
    EXPECT_TRUE(b);
    b = false;
    EXPECT_FALSE(b);
    // The largest 64-bit value would be damaged if masking touched only the lower 32 bits.
    ObscuredLong l = INT64_MAX;
    EXPECT_EQ(l.Get(), INT64_MAX);

    // The masked bits differ from the plain bits, and a fresh mask is drawn at every write.
    int sameAsPlain = 0, sameMasked = 0;
    uint32_t previous = 0;
    for (int i = 0; i < 64; ++i) {
        coins = 1234;
        // Each comparison adds 0 or 1. Since `previous` starts at 0, the first round compares with
        // no earlier write, and the limit of 1 below also tolerates a single chance repeat.
        sameAsPlain += coins.maskedBits() == 1234u;
        sameMasked += coins.maskedBits() == previous;
        previous = coins.maskedBits();
    }
    EXPECT_EQ(sameAsPlain, 0);
    EXPECT_LE(sameMasked, 1);
}
