#pragma once
// Shared machinery of the two preference stores: the in-memory copy, the database behind it, the
// memory-only fallback and the reset when the engine Runtime ends. Not part of the public API.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/prefs/PlayerPrefs.h"

namespace Engine::PrefsDetail {

struct Store {
    const char* name;                         // "PlayerPrefs" / "ProtectedPrefs", for log lines
    std::unique_ptr<PrefsDatabase> db;        // null while memory-only
    std::unordered_map<std::string, PrefValue> values;
    bool warnedMemoryOnly = false;
    int generation = 0;                       // bumps at every Open/Close; stale shutdown hooks skip

    explicit Store(const char* n) : name(n) {}
    // Forget everything (Close).
    void Reset();
    // Called before any use: warns once when memory-only, and ties the memory-only store to the
    // current Runtime so that it does not leak into the next one.
    void Touch();
    // Registers Reset at the end of the current Runtime, if any.
    void BindToRuntime();
    const PrefValue* Find(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    }
    std::vector<PrefEntry> Entries() const;
};

// An Open that fails: the reason goes to `out` when given, else to the console as an error.
void ReportOpenFailure(const std::string& reason, std::string* out);

} // namespace Engine::PrefsDetail
