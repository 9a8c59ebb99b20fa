#pragma once
// The games' current settings as the request path sees them: seeded from the config file on first
// start, then kept in the database (console_game_settings) and changed by the console.
//
// The editable part of a game is one JSON object:
//   {"gameSettings": {...}, "settings": {...}, "abTests": [...], "minClientVersion": 1.0 | null}
// The game id, name, secret key and starting quality always come from the config file (the secret
// key is never written to the database). Games not in the config do not exist.
//
// Contract:
// - CurrentGame(gameId) is cheap and thread-safe: a shared snapshot, replaced whole on a change, so
//   a request holding one sees one consistent game. A change made by this process is seen at once;
//   one made by another replica sharing the database within `refreshMs`.
// - Update validates first (the same rules as the config file, plus duplicate ids and groups) and
//   writes the new values and the audit row in one transaction; on any failure nothing changes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "GmConfig.h"
#include "Store.h"

namespace GmService {

class LiveSettings {
public:
    LiveSettings(Store& store, const GmConfig& config, std::function<int64_t()> nowMs, int64_t refreshMs = 2000);

    // Seeds the games that have no stored settings yet from the config and loads every game.
    // False (with `error`) when the store fails or stored settings no longer validate.
    bool Load(std::string& error);

    // The game as the request path must serve it now; nullptr for a game not in the config.
    std::shared_ptr<const GameConfig> CurrentGame(int64_t gameId);

    // Every game of the config: id and name, in config order.
    std::vector<std::pair<int64_t, std::string>> Games() const { return _order; }

    // The editable object of a game (see above), or null for an unknown game.
    nlohmann::json Editable(int64_t gameId);

    enum class UpdateStatus { Ok, UnknownGame, Invalid, Conflict, Unavailable };
    struct UpdateResult {
        UpdateStatus status = UpdateStatus::Invalid;
        std::string error;          // Invalid: what is wrong, for the editor
        nlohmann::json editable;    // Ok: the saved values
        int64_t version = 0;        // Ok: their version
    };
    // `change` holds any of the four keys; absent keys keep their current values. With
    // `baseVersion` (what Version() said when the editor loaded), a change made since answers
    // Conflict; a change stored by another replica between reading and writing always does.
    UpdateResult Update(int64_t gameId, const nlohmann::json& change, const std::string& actor,
                        std::optional<int64_t> baseVersion = std::nullopt);
    // The version of a game's stored settings (their update time in ms), -1 for an unknown game.
    int64_t Version(int64_t gameId);

    // The config's game as an editable object (minClientVersion split out of gameSettings).
    static nlohmann::json EditableOf(const GameConfig& game);
    // The game the request path serves for `editable` on top of the config's `base`; nothing with
    // `error` when the values are not acceptable.
    static std::optional<GameConfig> Build(const GameConfig& base, const nlohmann::json& editable, std::string& error);

private:
    struct Entry {
        GameConfig base;                          // from the config file
        std::shared_ptr<const GameConfig> current;
        int64_t updatedMs = -1;                   // of the stored row
        std::atomic<int64_t> checkedMs{0};
    };
    struct Stored {
        bool ok = false;          // the store answered
        int64_t updatedMs = -1;   // -1: no row
        std::string body;
    };
    Stored Fetch(int64_t gameId);
    bool Apply(Entry& entry, const Stored& stored, std::string& error);

    Store& _store;
    std::function<int64_t()> _nowMs;
    int64_t _refreshMs;
    std::mutex _mutex;   // guards the snapshots in `_games` and serialises updates
    std::map<int64_t, std::unique_ptr<Entry>> _games;
    std::vector<std::pair<int64_t, std::string>> _order;
};

} // namespace GmService
