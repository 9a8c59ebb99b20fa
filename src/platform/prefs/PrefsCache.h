#pragma once
// Shared machinery of the two preference stores: the in-memory copy, the database behind it, the
// writes the database refused (kept and retried), the memory-only fallback, the move-aside of an
// unreadable file and the reset when the engine Runtime ends. Not part of the public API.
//
// A write SQLite refuses (disk full, read-only file, lock held past the timeout, I/O error) is not
// lost: the in-memory copy already holds the value, and the row waits in `pending` until a later
// write, Save() or the retry timer (every RetrySeconds of unscaled time while the Runtime runs)
// stores it. One error line is logged when writes start failing and one line when the kept writes
// are stored; only rows still pending when the store closes are lost, with an error naming them.
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Event.h"
#include "platform/prefs/PlayerPrefs.h"

namespace Engine {
class Runtime;
}

namespace Engine::PrefsDetail {

// One row as the database keeps it.
struct Row {
    int type = 0;
    PrefsCell cell;
    std::string mac; // protected store only
};

struct Store {
    static constexpr double RetrySeconds = 1.0;

    const char* name;                         // "PlayerPrefs" / "ProtectedPrefs", for log lines
    std::unique_ptr<PrefsDatabase> db;        // null while memory-only
    std::unordered_map<std::string, PrefValue> values;
    // Writes the database refused, latest per key (nullopt: a delete), and a refused DeleteAll
    // (done before them). Retried in this order.
    std::map<std::string, std::optional<Row>> pending;
    bool pendingDeleteAll = false;
    bool failing = false;                     // writes fail since the last error line
    bool warnedMemoryOnly = false;
    int generation = 0;                       // bumps at every Open/Close; a stale retry timer skips
    Runtime* hookRuntime = nullptr;           // the runtime the retry timer is on (not owned)
    int hookId = 0;
    double lastAttempt = 0;
    // A store whose data directory could not be used at start-up (OpenWhenUsable): memory-only
    // and silent; `reopen` tries the directory again (every RetrySeconds and at Save()) and, once
    // the database opens, calls Reopened. The keys written meanwhile wait here.
    std::function<bool()> reopen;
    std::set<std::string> writtenWhileClosed;
    bool deleteAllWhileClosed = false;
    // Raised at the end of Reopened with the keys whose values came from the database. Lasts for
    // the run: not cleared by Reset.
    Event<const std::vector<std::string>&> adopted;

    explicit Store(const char* n) : name(n) {}
    // Forget everything (Close): pending writes get one last try first, and so does a waiting
    // directory when values were written meanwhile.
    void Reset();
    // Called before any use: warns once when memory-only.
    void Touch();
    // Starts the retry timer on the current Runtime, if any. (The store itself is state of the
    // run, Engine::RunState: it is closed when the Runtime ends.)
    void BindToRuntime();
    const PrefValue* Find(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
    std::vector<PrefEntry> Entries() const;

    // Stores `row` under `key` (nullopt: deletes the key) after the pending writes; kept pending
    // when the database refuses it. The in-memory copy is the caller's to update.
    void Write(const std::string& key, std::optional<Row> row);
    void WriteDeleteAll();
    // Retries the pending writes in order (first the waiting directory, if any); true when none is
    // left.
    bool Flush();
    // The database has opened after a wait for its directory: its rows win over the values of the
    // run (which started from defaults, so a saved game is never replaced by a fresh one); the
    // run's values of keys it lacks become pending writes (`rowFor` makes a value's row) and are
    // flushed; then `adopted` is raised.
    void Reopened(std::unique_ptr<PrefsDatabase> opened, std::unordered_map<std::string, PrefValue> stored,
                  const std::function<Row(const std::string&, const PrefValue&)>& rowFor);
    // Starts waiting for the directory: memory-only without the usual warning; `attempt` is the
    // store's own open (true once open).
    void WaitForDirectory(std::function<bool()> attempt);
    bool HasPending() const { return pendingDeleteAll || !pending.empty(); }

private:
    bool Apply(const std::string& key, const std::optional<Row>& row);
    void Refused(const std::string& what);
};

// Whether `dir` exists (created when missing) as a directory this process can write in.
bool DirectoryUsable(const std::filesystem::path& dir);

// An Open that fails: the reason goes to `out` when given, else to the console as an error.
void ReportOpenFailure(const std::string& reason, std::string* out);

// Renames `file` (and its -wal and -shm companions) to "<file>.corrupt-<UTC time>", kept for
// inspection. Returns the new path of `file`, empty (with `error`) when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string* error);

// Opens `file` for a store; a file that is not a database or is damaged is moved aside with one
// error line naming it, and a fresh database is made in its place. `loaded` reads the rows (and
// returns false when they cannot be read, which counts as damaged too).
std::unique_ptr<PrefsDatabase> OpenOrMoveAside(const char* storeName, const std::filesystem::path& file,
                                              const std::string& table, bool withMac, PrefsDurability durability,
                                              std::string* error, const std::function<bool(PrefsDatabase&)>& loaded);

} // namespace Engine::PrefsDetail
