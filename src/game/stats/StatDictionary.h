#pragma once
// Key → stat, in insertion order (the store loads and first-saves in that order). Stats are shared
// so that a loaded value can replace a stat object while others still read the dictionary.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/stats/BaseStat.h"

namespace Plugins::KelStats {

using Kelmora::Plugins::KelStats::Models::BaseStat;

class StatDictionary {
public:
    using Entry = std::pair<std::string, std::shared_ptr<BaseStat>>;

    // Adds a new key; a key already present throws std::invalid_argument.
    void Add(const std::string& key, std::shared_ptr<BaseStat> stat) {
        if (Find(key)) throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
        _entries.emplace_back(key, std::move(stat));
    }
    bool ContainsKey(const std::string& key) const { return Find(key) != nullptr; }
    // The stat under `key`; a missing key throws std::out_of_range.
    BaseStat& operator[](const std::string& key) const { return *At(key); }
    const std::shared_ptr<BaseStat>& At(const std::string& key) const {
        if (const Entry* e = Find(key)) return e->second;
        throw std::out_of_range("The given key '" + key + "' was not present in the dictionary.");
    }
    // Puts `stat` in the place of the stat under `key` (added at the end when missing).
    void Replace(const std::string& key, std::shared_ptr<BaseStat> stat) {
        if (Entry* e = Find(key)) e->second = std::move(stat);
        else _entries.emplace_back(key, std::move(stat));
    }
    void Clear() { _entries.clear(); }
    size_t Count() const { return _entries.size(); }
    std::vector<Entry>::const_iterator begin() const { return _entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return _entries.end(); }

private:
    const Entry* Find(const std::string& key) const {
        for (const auto& e : _entries)
            if (e.first == key) return &e;
        return nullptr;
    }
    Entry* Find(const std::string& key) {
        for (auto& e : _entries)
            if (e.first == key) return &e;
        return nullptr;
    }
    std::vector<Entry> _entries;
};

} // namespace Plugins::KelStats
