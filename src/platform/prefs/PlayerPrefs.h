#pragma once
// The key-value preference store: integers, floats and strings under string keys, kept in
// <dataDir>/prefs.sqlite.
//
//   PlayerPrefs::Open(dataDir);          // at start-up (tests: TestWorld::dataDir())
//   PlayerPrefs::SetInt("gmIsFirstTime", 0);
//   int v = PlayerPrefs::GetInt("qualitySetting", -1);
//
// Reads come from an in-memory copy loaded at Open. Every setter writes through to the database
// before it returns, so a value set is never lost when the process dies right after (see
// PrefsDatabase.h for the durability choice); Save() exists for callers that expect it.
// A key holds one type: reading it as another type gives the default, and setting it with another
// type replaces it. Main thread only. One process holds the store at a time: a second process
// opening the same data directory is refused (Open returns false).
//
// Faults: a write the database refuses (disk full, read-only, locked, I/O error) is kept in memory
// and retried at the next write, at Save() and every second of unscaled time, so the value reads
// back and reaches the disk once the fault clears; one error line is logged while writes fail.
// A prefs.sqlite that is not a database or is damaged is moved aside at Open
// (prefs.sqlite.corrupt-<UTC time>, kept for inspection) with one error line naming it, and the
// store starts from defaults.
//
// Used before Open (or after Close), the store keeps values in memory only and warns once. A store
// opened while an engine Runtime is current closes itself when that Runtime ends, so tests stay
// independent.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Event.h"
#include "platform/prefs/PrefsDatabase.h"

namespace Engine {

// The kinds a preference value can have. PlayerPrefs uses Int, Float and String; the protected
// store also Bool and Long. The numbers are stored in the database: never renumber.
enum class PrefType { Int = 1, Float = 2, String = 3, Bool = 4, Long = 5 };

const char* PrefTypeName(PrefType t);

using PrefValue = std::variant<int32_t, float, std::string, bool, int64_t>;
PrefType TypeOf(const PrefValue& v);

struct PrefEntry {
    std::string key;
    PrefValue value;
    PrefType type() const { return TypeOf(value); }
};

class PlayerPrefs {
public:
    // The database file of a data directory.
    static std::filesystem::path FilePath(const std::filesystem::path& dataDir) { return dataDir / "prefs.sqlite"; }

    // Opens the store of `dataDir` (created when missing) and loads every key. A store already open
    // is closed first. On failure keeps the memory-only store and returns false with the reason in
    // `error`, or logged as an error when `error` is null.
    static bool Open(const std::filesystem::path& dataDir, PrefsDurability durability = PrefsDurability::ProcessCrash,
                     std::string* error = nullptr);
    // As Open, except when `dataDir` cannot be used (cannot be created, not a directory, not
    // writable): then the store starts from defaults in memory, logs nothing (the caller says
    // why), and tries the directory again every second of unscaled time and at Save(); once it
    // opens, the rows it holds win (they are a saved game; the run started from defaults) and the
    // run's values of the other keys are stored.
    // False only for the failures Open reports on a usable directory (held by another process).
    static bool OpenWhenUsable(const std::filesystem::path& dataDir, PrefsDurability durability = PrefsDurability::ProcessCrash,
                               std::string* error = nullptr);
    // True while the store waits for its directory (see OpenWhenUsable).
    static bool IsWaitingForDirectory();
    // Raised when a store that waited for its directory has opened it, with the keys (sorted) whose
    // values came from the database: they replaced the run's values in memory, and whoever holds
    // copies of them takes them again. Subscriptions last for the run (Open and Close keep them).
    static Event<const std::vector<std::string>&>& StoredValuesAdopted();
    // Forgets the in-memory copy and closes the database. Values already set stay on disk.
    static void Close();
    static bool IsOpen();

    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");

    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Stores the writes the database refused so far (see "Faults" above); true when none is left.
    // Every write that succeeds is already on disk when its setter returns.
    static bool Save();

    // Every key with its value, in key order.
    static std::vector<PrefEntry> Entries();
};

} // namespace Engine
