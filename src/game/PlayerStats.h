#pragma once
// The player's persistent stats: a live store of typed stats loaded once from the protected
// preference store, changed in memory, and written back when dirty.
//
//   PlayerStats::Initialize(PlayerData::Stats());    // once, at game start (store already open)
//   int level = PlayerStats::Get<int>("PlayerLevel");
//   PlayerStats::Set<int>("CurrencyAmount", coins);  // memory only; marks the stat dirty
//
// Writes: every dirty stat is written every 15 s of real time (the first pass right after start),
// and at once when the app is paused or quits. A change is therefore at most about 15 s behind on
// disk, and a pause or quit flushes the rest. Initialize writes every stat the store does not hold
// yet with its default, so every key exists from the first run on.
//
// A store that could not open its data directory at start-up plays from defaults in memory and
// opens it later (ProtectedPrefs::OpenWhenUsable). A saved game found there at that moment wins:
// every stat whose key it holds takes the stored value in place (unclamped, clean, the same
// object, Changed raised when the value differs), so nothing of this run's fresh start (default
// coins and level, and what was earned on top of them) is written back over it. Stats whose key
// it lacks keep this run's values, which the store then writes.
//
// Get/Set/GetMin/GetMax must use the stat's own value type (int, float, int64_t, bool,
// std::string, DateTime); another type throws InvalidCastException. A key that is not in the store
// throws std::out_of_range; so does any use before Initialize. All state is dropped when the engine
// runtime shuts down. Main thread only.
#include <string>
#include <type_traits>
#include <vector>

#include "game/stats/BaseStat.h"
#include "game/stats/ScalarStats.h"
#include "game/stats/StatDictionary.h"
#include "platform/json/Json.h"
#include "platform/routines/Routine.h"
#include "util/ZalLog.h"

namespace Plugins::KelStats {

namespace StatAccess {
using namespace Kelmora::Plugins::KelStats::Models;

template <class S> S& As(BaseStat& stat) {
    if (auto* s = dynamic_cast<S*>(&stat)) return *s;
    throw InvalidCastException();
}
// Min (or Max) of a numeric stat: int → IntStat, float → FloatStat, int64_t → LongStat.
template <class T> T Bound(BaseStat& stat, bool max) {
    if constexpr (std::is_same_v<T, int32_t>) { auto& s = As<IntStat>(stat); return max ? s.Max : s.Min; }
    else if constexpr (std::is_same_v<T, float>) { auto& s = As<FloatStat>(stat); return max ? s.Max : s.Min; }
    else if constexpr (std::is_same_v<T, int64_t>) { auto& s = As<LongStat>(stat); return max ? s.Max : s.Min; }
    else throw CustomStatException(StatTypeName(typeid(T)));
}
} // namespace StatAccess

class PlayerStats {
public:
    PlayerStats() = delete;

    // Real-time seconds between two periodic saves.
    static constexpr float SaveIntervalInSeconds = 15.0f;

    // Adopts `stats` as the live store (the dictionary itself: loaded values replace its entries),
    // loads every key the protected store holds and first-saves the others, in dictionary order,
    // then starts the periodic save and the pause/quit flush.
    static void Initialize(StatDictionary& stats);
    static bool IsInitialized() { return CurrentStats() != nullptr; }

    static bool HasStat(const std::string& statKey) { return CurrentStats() && CurrentStats()->ContainsKey(statKey); }
    template <class T> static T Get(const std::string& statKey) { return Stats()[statKey].template Get<T>(); }
    // Nothing is written to the device here.
    template <class T> static void Set(const std::string& statKey, T value) {
        Stats()[statKey].template Set<T>(std::move(value));
    }
    static void Set(const std::string& statKey, const char* value) { Set<std::string>(statKey, value); }
    // For T int, float or int64_t; any other T throws CustomStatException.
    template <class T> static T GetMin(const std::string& statKey) { return StatAccess::Bound<T>(Stats()[statKey], false); }
    template <class T> static T GetMax(const std::string& statKey) { return StatAccess::Bound<T>(Stats()[statKey], true); }

    // Writes every dirty stat and marks it clean; clean stats are not written.
    static void SaveDirtyStats();
    static void OnAppQuit() { SaveDirtyStats(); }
    // Saves when the app goes to the background; resuming writes nothing.
    static void OnPauseStateChanged(bool isPaused) {
        if (isPaused) SaveDirtyStats();
    }

    // Every stat key with its decoded value, in store order. Before Initialize: the stored values
    // (or defaults) of the game's declared stats, read without writing anything.
    static Engine::Json DumpAll();

    // "PlayerStats" at Info.
    static ZaltroLog::ZalLog& Log();

private:
    static StatDictionary& Stats();
    static void PopulateFromPlayerPrefs(const std::string& statKey);
    static void SaveToPlayerPrefs(const std::string& statKey, Kelmora::Plugins::KelStats::Models::StatStorage type);
    // The store opened late with a saved game: the stats of `keys` take its values.
    static void OnStoredValuesAdopted(const std::vector<std::string>& keys);
    static Engine::Routine SaveTimerCoroutine(float seconds);
    // The dictionary handed to Initialize in this run (state of the run, Engine::RunState).
    static StatDictionary*& CurrentStats();
};

// The same access over a dictionary of its own, with no persistence. The game never uses it.
class TempStats {
public:
    TempStats() = delete;
    static void Initialize(StatDictionary& stats);
    static bool HasStat(const std::string& statKey) { return CurrentStats() && CurrentStats()->ContainsKey(statKey); }
    template <class T> static T Get(const std::string& statKey) { return Stats()[statKey].template Get<T>(); }
    template <class T> static void Set(const std::string& statKey, T value) {
        Stats()[statKey].template Set<T>(std::move(value));
    }
    template <class T> static T GetMin(const std::string& statKey) { return StatAccess::Bound<T>(Stats()[statKey], false); }
    template <class T> static T GetMax(const std::string& statKey) { return StatAccess::Bound<T>(Stats()[statKey], true); }

private:
    static StatDictionary& Stats();
    static StatDictionary*& CurrentStats(); // this run's, as for PlayerStats
};

} // namespace Plugins::KelStats
