#pragma once
// One SQLite table of typed key-value rows, shared by PlayerPrefs and ProtectedPrefs.
//
// Every write is one autocommit statement on a WAL database with synchronous=NORMAL: when the call
// returns, the row is in the write-ahead log in the operating system's hands, so killing the process
// right after loses nothing; a power cut may lose the last writes but never damages the file.
// Durability::PowerLoss makes each commit wait for the disk as well (much slower).
// A database is held by one process at a time (exclusive lock): opening it from a second process
// while the first has it open fails with "database is locked".
//
// Faults can be injected below the stores (PrefsFaults): the Nth write fails as SQLite reports a
// full disk, a read-only file, a lock held past the busy timeout or an I/O error, once or from then
// on, so the stores' handling of a refused write is tested without a broken disk.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine {

enum class PrefsDurability {
    ProcessCrash, // a write survives the process being killed (default)
    PowerLoss,    // a write survives a power cut too: every commit waits for the disk
};

// What a write fails with when a fault is injected: the SQLite result each stands for.
enum class PrefsFault {
    DiskFull, // SQLITE_FULL: "database or disk is full"
    ReadOnly, // SQLITE_READONLY: the data directory or the file became read-only
    Busy,     // SQLITE_BUSY: another connection held the lock past the busy timeout
    IoError,  // SQLITE_IOERR: the disk failed the write
};

struct PrefsFaultPlan {
    PrefsFault fault = PrefsFault::DiskFull;
    int atWrite = 1;         // the write that fails first, counted from Arm (1 = the next one)
    bool persistent = false; // false: only that write fails; true: it and every write after it
    std::string file;        // only writes to a database file named so ("prefs.sqlite"); empty: any
    int untilWrite = 0;      // with persistent: the last write that fails (0: no end)
};

// The fault hook of every PrefsDatabase in the process (main thread, like the stores). Writes are
// Put, Delete and DeleteAll calls; a failed write leaves the database as it was, as a statement
// SQLite refused does.
class PrefsFaults {
public:
    static void Arm(const PrefsFaultPlan& plan);
    // Arms a plan written as text, for a whole program under test (gaterunner reads it from the
    // environment variable GR_PREFS_FAULTS at start-up):
    //   <fault>@<N>            write N fails            fault: disk-full, read-only, busy, io-error
    //   <fault>@<N>+           write N and every later one
    //   <fault>@<N>-<M>        writes N to M (then the disk is sound again)
    //   … :<file>              only writes to that database file (prefs.sqlite, protected-prefs.sqlite)
    // Writes are counted as the store makes them, retries included. False, with the reason in
    // `error`, for a text that is not a plan (nothing is armed).
    static bool ArmFromText(const std::string& text, std::string* error);
    // The armed plan in words, for a log line ("" when none).
    static std::string Describe();
    // Reads GR_PREFS_FAULTS once (a program's start-up): unset or empty arms nothing; a plan is
    // armed with one warning line saying so; a text that is not a plan is false with the reason.
    static bool ArmFromEnvironment(std::string* error);
    // No more faults; counts restart.
    static void Clear();
    // Writes failed by the hook since the last Arm.
    static int Injected();
};

// A value as a row holds it: 64-bit integer, double or text (text also carries blobs).
using PrefsCell = std::variant<int64_t, double, std::string>;

class PrefsDatabase {
public:
    // Opens (creating when needed) `file` and the table `table` with columns key, type, value and,
    // when `withMac`, mac, and checks the file's integrity. Returns null and fills `error` on
    // failure; `unreadable` (when given) tells a file that is not a database or is damaged (the
    // caller may move it aside) from one that is only unavailable (locked, no permission).
    static std::unique_ptr<PrefsDatabase> Open(const std::filesystem::path& file, const std::string& table,
                                               bool withMac, PrefsDurability durability, std::string* error,
                                               bool* unreadable = nullptr);
    // True for the SQLite results of a file that is not a database or is damaged.
    static bool IsUnreadableCode(int sqliteCode);
    ~PrefsDatabase();
    PrefsDatabase(const PrefsDatabase&) = delete;
    PrefsDatabase& operator=(const PrefsDatabase&) = delete;

    // Inserts or replaces one row; false (and `lastError()`) when SQLite refused it.
    bool Put(const std::string& key, int type, const PrefsCell& value, const std::string& mac = {});
    bool Delete(const std::string& key);
    bool DeleteAll();
    // Calls `row` for every stored row in key order.
    bool ForEach(const std::function<void(const std::string& key, int type, const PrefsCell& value,
                                          const std::string& mac)>& row);
    const std::string& lastError() const { return _lastError; }
    // SQLite's result code of the last failure (SQLITE_OK when none).
    int lastCode() const { return _lastCode; }
    const std::filesystem::path& file() const { return _file; }

private:
    PrefsDatabase() = default;
    bool Fail(const char* what);
    // The injected fault for this write, if any: fills the last error as SQLite would and is true.
    bool Injected(const char* what);
    std::filesystem::path _file;
    sqlite3* _db = nullptr;             // owned, closed in the destructor
    sqlite3_stmt* _put = nullptr;       // owned prepared statements
    sqlite3_stmt* _delete = nullptr;
    sqlite3_stmt* _deleteAll = nullptr;
    sqlite3_stmt* _select = nullptr;
    bool _withMac = false;
    std::string _lastError;
    int _lastCode = 0;
};

} // namespace Engine
