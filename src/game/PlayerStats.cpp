#include "game/PlayerStats.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "game/PlayerData.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "scheduling/CoroutineController.h"

namespace Plugins::KelStats {

using namespace Kelmora::Plugins::KelStats::Models;
using Engine::ProtectedPrefs;

namespace {

// The run's stats and its subscriptions to the runtime's pause and quit.
struct PlayerStatsState {
    StatDictionary* stats = nullptr;
    Engine::EventToken pauseToken = 0;
    Engine::EventToken quitToken = 0;
    Engine::EventToken adoptedToken = 0;
    PlayerStatsState() = default;
    PlayerStatsState(const PlayerStatsState&) = delete;
    PlayerStatsState& operator=(const PlayerStatsState&) = delete;
    // A run that turned the log up leaves the next one at the default level.
    ~PlayerStatsState() { PlayerStats::Log().DebugLevel = ZaltroLog::DebugLevels::Info; }
};
PlayerStatsState& Run() { return Engine::RunState<PlayerStatsState>(); }
struct TempStatsState {
    StatDictionary* stats = nullptr;
};

std::string WrongType(const std::type_index& type) {
    return "Wrong Type " + StatTypeName(type) + " in default player data dictionary ";
}

// Numbers as the log and the dump show them: floats in their shortest exact form.
double FloatAsShown(float v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return d;
}

Engine::Json StatJson(const BaseStat& stat) {
    switch (stat.Storage()) {
    case StatStorage::Bool: return stat.Get<bool>();
    case StatStorage::Int: return stat.Get<int32_t>();
    case StatStorage::Float: return FloatAsShown(stat.Get<float>());
    case StatStorage::Long: return stat.Get<int64_t>();
    case StatStorage::Date: return stat.ValueText();
    case StatStorage::String: return stat.ValueText();
    case StatStorage::Json: {
        const std::string text = stat.ValueText();
        if (auto parsed = Engine::JsonReader::Parse(text)) return *parsed;
        return text;
    }
    case StatStorage::Unsupported: break;
    }
    return nullptr;
}

// A stored value decoded by the kind of the declared stat (the declared default when absent).
Engine::Json StoredJson(const std::string& key, const BaseStat& declared) {
    if (!ProtectedPrefs::HasKey(key)) return StatJson(declared);
    switch (declared.Storage()) {
    case StatStorage::Bool: return ProtectedPrefs::GetBool(key);
    case StatStorage::Int: return ProtectedPrefs::GetInt(key);
    case StatStorage::Float: return FloatAsShown(ProtectedPrefs::GetFloat(key));
    case StatStorage::Long: return ProtectedPrefs::GetLong(key);
    case StatStorage::Date: return DateTime{ProtectedPrefs::GetLong(key)}.ToString();
    case StatStorage::String: return ProtectedPrefs::GetString(key);
    case StatStorage::Json: {
        const std::string text = ProtectedPrefs::GetString(key);
        if (auto parsed = Engine::JsonReader::Parse(text)) return *parsed;
        return text;
    }
    case StatStorage::Unsupported: break;
    }
    return nullptr;
}

// The stored value of `statKey` as a new stat of the kind (and range) of `current`; for the
// structured kinds a string stat with the stored JSON text.
std::shared_ptr<BaseStat> StoredStat(const std::string& statKey, BaseStat& current) {
    switch (current.Storage()) {
    case StatStorage::Int: {
        auto& s = StatAccess::As<IntStat>(current);
        return std::make_shared<IntStat>(s.Min, s.Max, ProtectedPrefs::GetInt(statKey));
    }
    case StatStorage::Float: {
        auto& s = StatAccess::As<FloatStat>(current);
        return std::make_shared<FloatStat>(s.Min, s.Max, ProtectedPrefs::GetFloat(statKey));
    }
    case StatStorage::String:
    case StatStorage::Json: return std::make_shared<StringStat>(ProtectedPrefs::GetString(statKey));
    case StatStorage::Bool: return std::make_shared<BoolStat>(ProtectedPrefs::GetBool(statKey));
    case StatStorage::Long: {
        auto& s = StatAccess::As<LongStat>(current);
        return std::make_shared<LongStat>(s.Min, s.Max, ProtectedPrefs::GetLong(statKey));
    }
    case StatStorage::Date: return std::make_shared<DateStat>(ProtectedPrefs::GetLong(statKey));
    case StatStorage::Unsupported: break;
    }
    throw InvalidCastException(WrongType(current.GetStatType()));
}

} // namespace

ZaltroLog::ZalLog& PlayerStats::Log() {
    static ZaltroLog::ZalLog log("PlayerStats", ZaltroLog::DebugLevels::Info);
    return log;
}

StatDictionary*& PlayerStats::CurrentStats() { return Run().stats; }

StatDictionary& PlayerStats::Stats() {
    if (!CurrentStats()) throw std::out_of_range("PlayerStats is used before Initialize");
    return *CurrentStats();
}

void PlayerStats::Initialize(StatDictionary& stats) {
    CurrentStats() = &stats;

    // Keys first: loading replaces the stat objects of the entries.
    std::vector<std::string> keys;
    for (const auto& [key, stat] : stats) keys.push_back(key);
    for (const auto& key : keys) {
        if (ProtectedPrefs::HasKey(key)) PopulateFromPlayerPrefs(key);
        else SaveToPlayerPrefs(key, stats[key].Storage());
    }

    ZaltroCoroutine::CoroutineController::StartCoroutine(SaveTimerCoroutine(SaveIntervalInSeconds));

    // Pause and quit flush whatever the periodic save has not written yet.
    if (auto* runtime = Engine::Runtime::Current()) {
        runtime->PauseChanged.Unsubscribe(Run().pauseToken);
        runtime->Quitting.Unsubscribe(Run().quitToken);
        Run().pauseToken = runtime->PauseChanged.Subscribe([](bool paused) { OnPauseStateChanged(paused); });
        Run().quitToken = runtime->Quitting.Subscribe([] { OnAppQuit(); });
    }
    // A store still waiting for its directory may find a saved game there later.
    ProtectedPrefs::StoredValuesAdopted().Unsubscribe(Run().adoptedToken);
    Run().adoptedToken = ProtectedPrefs::StoredValuesAdopted().Subscribe(
        [](const std::vector<std::string>& keys) { OnStoredValuesAdopted(keys); });
}

void PlayerStats::OnStoredValuesAdopted(const std::vector<std::string>& keys) {
    if (!CurrentStats()) return;
    std::string taken;
    for (const auto& key : keys) {
        if (!CurrentStats()->ContainsKey(key)) continue;
        BaseStat& stat = Stats()[key];
        // Unclamped and clean, as at load; the run's value and its dirty flag are dropped.
        stat.AdoptStored(*StoredStat(key, stat));
        Log().Debug("Value " + stat.ValueText() + " with Key " + key + " Loaded", "OnStoredValuesAdopted");
        taken += (taken.empty() ? "" : ", ") + key;
    }
    if (!taken.empty()) Log().Info("A saved game was found in the store; its stats replace this run's: " + taken);
}

void PlayerStats::PopulateFromPlayerPrefs(const std::string& statKey) {
    Log().Debug("Populating " + statKey);
    const std::shared_ptr<BaseStat>& old = Stats().At(statKey);
    std::shared_ptr<BaseStat> loaded;
    if (old->Storage() == StatStorage::Json) {
        auto* s = dynamic_cast<StringStat*>(old.get());
        if (!s) throw InvalidCastException(WrongType(old->GetStatType()));
        s->Reconstruct(ProtectedPrefs::GetString(statKey));
    } else {
        loaded = StoredStat(statKey, *old);
    }
    // The 64-bit kinds spell "key" in their log line.
    const bool lowerCaseKey = old->Storage() == StatStorage::Long || old->Storage() == StatStorage::Date;
    // A loaded value is taken as stored (no clamping), clean, and without the old Changed handlers.
    if (loaded) Stats().Replace(statKey, loaded);
    const BaseStat& now = Stats()[statKey];
    Log().Debug("Value " + now.ValueText() + (lowerCaseKey ? " with key " : " with Key ") + statKey + " Loaded",
                "PopulateFromPlayerPrefs");
}

void PlayerStats::SaveToPlayerPrefs(const std::string& statKey, StatStorage type) {
    BaseStat& stat = Stats()[statKey];
    switch (type) {
    case StatStorage::Int: ProtectedPrefs::SetInt(statKey, stat.Get<int32_t>()); break;
    case StatStorage::Float: ProtectedPrefs::SetFloat(statKey, stat.Get<float>()); break;
    case StatStorage::String: ProtectedPrefs::SetString(statKey, stat.Get<std::string>()); break;
    case StatStorage::Json:
        // Structured kinds keep their JSON text in a string stat; nothing else is written.
        if (auto* s = dynamic_cast<StringStat*>(&stat)) ProtectedPrefs::SetString(statKey, s->Current);
        return;
    case StatStorage::Bool: ProtectedPrefs::SetBool(statKey, stat.Get<bool>()); break;
    case StatStorage::Long: ProtectedPrefs::SetLong(statKey, stat.Get<int64_t>()); break;
    case StatStorage::Date: ProtectedPrefs::SetLong(statKey, stat.Get<DateTime>().Ticks); break;
    case StatStorage::Unsupported: throw InvalidCastException();
    }
    Log().Debug("Value " + stat.ValueText() + " with Key " + statKey + " Saved", "SaveToPlayerPrefs");
}

void PlayerStats::SaveDirtyStats() {
    if (!CurrentStats()) return;
    for (const auto& [key, stat] : *CurrentStats()) {
        if (!stat->IsDirty()) continue;
        SaveToPlayerPrefs(key, stat->Storage());
        stat->SetIsDirty(false);
        Log().Debug(" " + key + " stat saved as " + StatTypeName(stat->GetStatType()), "SaveTimerCoroutine");
    }
}

Engine::Routine PlayerStats::SaveTimerCoroutine(float seconds) {
    while (true) {
        SaveDirtyStats();
        co_yield Engine::WaitForSecondsRealtime(seconds);
    }
}

Engine::Json PlayerStats::DumpAll() {
    Engine::Json out = Engine::Json::object();
    if (StatDictionary* stats = CurrentStats()) {
        for (const auto& [key, stat] : *stats) out[key] = StatJson(*stat);
    } else {
        for (const auto& [key, stat] : Game::Scripts::Models::PlayerData::Stats()) out[key] = StoredJson(key, *stat);
    }
    return out;
}

StatDictionary*& TempStats::CurrentStats() { return Engine::RunState<TempStatsState>().stats; }

void TempStats::Initialize(StatDictionary& stats) { CurrentStats() = &stats; }

StatDictionary& TempStats::Stats() {
    if (!CurrentStats()) throw std::out_of_range("TempStats is used before Initialize");
    return *CurrentStats();
}

} // namespace Plugins::KelStats
