#pragma once
// The game's persistent values, declared with their defaults and ranges, and read and written only
// through these properties (each passes through to PlayerStats with the stat's own type).
//
//   PlayerStats::Initialize(PlayerData::Stats());        // game start
//   PlayerData::SetCurrencyAmount(PlayerData::CurrencyAmount() + 150);
//   PlayerData::Stats()[StatKeys::CurrencyAmount].Changed.Subscribe(...);   // after Initialize
//
// Subscribe to a stat's Changed only after PlayerStats::Initialize: loading replaces the stat
// objects. The declarations are rebuilt fresh when the engine runtime shuts down.
#include <string>

#include "game/PlayerStats.h"
#include "game/stats/StatDictionary.h"

namespace Game::Scripts::Models {

struct StatKeys {
    static constexpr const char* CurrencyAmount = "CurrencyAmount";
    static constexpr const char* PlayerLevel = "PlayerLevel";
    static constexpr const char* Vibration = "Vibration";
    static constexpr const char* Sound = "Sound";
    static constexpr const char* FirstLevelCompleted = "FirstLevelCompleted";
    static constexpr const char* LeaderboardLeagueTypeIndex = "LeaderboardLeagueTypeIndex";
    static constexpr const char* LeaderboardPosition = "LeaderboardPosition";
};

class PlayerData {
public:
    // The shared instance; the properties are static, so PlayerData::Instance().PlayerLevel() and
    // PlayerData::PlayerLevel() are the same.
    static PlayerData& Instance();

    // The persistent stats in load/first-save order: CurrencyAmount int [0, int max] = 0,
    // PlayerLevel int [1, int max] = 1, FirstLevelCompleted bool = false, Vibration bool = true, Sound bool = true,
    // LeaderboardLeagueTypeIndex int [-1, int max] = -1, LeaderboardPosition int [1, int max] = 1.
    static Plugins::KelStats::StatDictionary& Stats();
    // Temporary stats: created empty, not used.
    static Plugins::KelStats::StatDictionary& TmpStats();

    static int CurrencyAmount() { return Get<int>(StatKeys::CurrencyAmount); }
    static void SetCurrencyAmount(int value) { Plugins::KelStats::PlayerStats::Set<int>(StatKeys::CurrencyAmount, value); }
    static int PlayerLevel() { return Get<int>(StatKeys::PlayerLevel); }
    static void SetPlayerLevel(int value) { Plugins::KelStats::PlayerStats::Set<int>(StatKeys::PlayerLevel, value); }
    static bool FirstLevelCompleted() { return Get<bool>(StatKeys::FirstLevelCompleted); }
    static void SetFirstLevelCompleted(bool value) {
        Plugins::KelStats::PlayerStats::Set<bool>(StatKeys::FirstLevelCompleted, value);
    }
    static bool Vibration() { return Get<bool>(StatKeys::Vibration); }
    static void SetVibration(bool value) { Plugins::KelStats::PlayerStats::Set<bool>(StatKeys::Vibration, value); }
    // The player's sound switch: off, the game plays no sound.
    static bool Sound() { return Get<bool>(StatKeys::Sound); }
    static void SetSound(bool value) { Plugins::KelStats::PlayerStats::Set<bool>(StatKeys::Sound, value); }
    // Kept under the key "LeaderboardLeagueTypeIndex".
    static int LeaderboardLeagueIndex() { return Get<int>(StatKeys::LeaderboardLeagueTypeIndex); }
    static void SetLeaderboardLeagueIndex(int value) {
        Plugins::KelStats::PlayerStats::Set<int>(StatKeys::LeaderboardLeagueTypeIndex, value);
    }
    static int LeaderboardPosition() { return Get<int>(StatKeys::LeaderboardPosition); }
    static void SetLeaderboardPosition(int value) {
        Plugins::KelStats::PlayerStats::Set<int>(StatKeys::LeaderboardPosition, value);
    }

private:
    template <class T> static T Get(const char* key) { return Plugins::KelStats::PlayerStats::Get<T>(key); }
};

} // namespace Game::Scripts::Models
