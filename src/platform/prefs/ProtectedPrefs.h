#pragma once
// The protected preference store for the player's stats: the same key names as PlayerPrefs, kept
// in their own database <dataDir>/protected-prefs.sqlite, every value stored with its type tag and an
// HMAC-SHA256 over key, type and value. The MAC key is generated at the first start into
// <dataDir>/prefs.key (owner-only). A row whose MAC does not verify (edited in the database file,
// or copied from another install) reads as absent, and a warning naming the key is logged when
// the store is opened.
//
// A prefs.key that exists but holds no key (garbage, truncated, empty) is moved aside together with
// protected-prefs.sqlite (whose values cannot verify without it), with one error line naming it.
//
// Same rules as PlayerPrefs: loaded at Open, every write on disk when the setter returns, a key
// holds one type (read with another type gives the default), memory-only before Open, closed
// automatically when the Runtime it was opened under ends. Main thread only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/prefs/PlayerPrefs.h"

namespace Engine {

class ProtectedPrefs {
public:
    static std::filesystem::path FilePath(const std::filesystem::path& dataDir) { return dataDir / "protected-prefs.sqlite"; }
    static std::filesystem::path KeyFilePath(const std::filesystem::path& dataDir) { return dataDir / "prefs.key"; }

    // As PlayerPrefs::Open; also creates the MAC key file at the first start.
    static bool Open(const std::filesystem::path& dataDir, PrefsDurability durability = PrefsDurability::ProcessCrash,
                     std::string* error = nullptr);
    // As PlayerPrefs::OpenWhenUsable: a data directory that cannot be used is waited for (memory
    // only meanwhile); the key and the database are made or read once it can be.
    static bool OpenWhenUsable(const std::filesystem::path& dataDir, PrefsDurability durability = PrefsDurability::ProcessCrash,
                               std::string* error = nullptr);
    static bool IsWaitingForDirectory();
    // As PlayerPrefs::StoredValuesAdopted, for this store.
    static Event<const std::vector<std::string>&>& StoredValuesAdopted();
    static void Close();
    static bool IsOpen();

    static void SetInt(const std::string& key, int value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static void SetString(const std::string& key, const std::string& value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetBool(const std::string& key, bool value);
    static bool GetBool(const std::string& key, bool defaultValue = false);
    static void SetLong(const std::string& key, int64_t value);
    static int64_t GetLong(const std::string& key, int64_t defaultValue = 0);

    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // As PlayerPrefs::Save: stores the writes kept after a failure; true when none is left.
    static bool Save();

    // Every verified key with its value, in key order.
    static std::vector<PrefEntry> Entries();
};

} // namespace Engine
