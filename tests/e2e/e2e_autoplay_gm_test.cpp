// End to end: the real gaterunner program plays by itself on the fixed clock against the reference
// GM service (in-process, real HTTP on loopback, real SQLite), and what the game reported is read
// back from the service's tables and the game's preference store.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "gm/ZalGmConfig.h"
#include "platform/prefs/PlayerPrefs.h"
#include "support/GmServiceFixture.h"
#include "support/ProcessRun.h"
#include "support/TestWorld.h"

namespace {

using Engine::Testing::ProcessRun;

ProcessRun RunGame(const std::vector<std::string>& args) { return Engine::Testing::RunProcess(GR_GATERUNNER_BIN, args); }

struct LevelEnd {
    int level;
    bool won;
};

// The game's own account of each level's result, from its component log.
std::vector<LevelEnd> LevelEnds(const std::string& out) {
    std::vector<LevelEnd> ends;
    std::regex re(R"(\[GameController\] : Level (\d+) (won|lost))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
        ends.push_back({std::stoi((*it)[1]), (*it)[2] == "won"});
    return ends;
}

// Level steps are named "L" and the level in three digits: "L001".
std::string StepName(int level) {
    char name[16];
    std::snprintf(name, sizeof name, "L%03d", level);
    return name;
}

// The seconds part of a session entry key "<playerId>_<seconds>".
int64_t KeySeconds(const std::string& key) { return std::stoll(key.substr(key.find('_') + 1)); }

// Rows from `first` on are exactly the level ends, in order: step, result, one try, some time, player.
void ExpectLevelRecords(const nlohmann::json& rows, size_t first, const std::vector<LevelEnd>& ends, int64_t playerId) {
    ASSERT_EQ(rows.size(), first + ends.size()) << rows.dump(1);
    for (size_t i = 0; i < ends.size(); ++i) {
        const auto& row = rows[first + i];
        EXPECT_EQ(row["step_name"], StepName(ends[i].level)) << i;
        EXPECT_EQ(row["status"], ends[i].won ? 1 : 0) << i;
        EXPECT_EQ(row["step_count"], 1) << i;
        EXPECT_GT(row["step_duration"].get<double>(), 0) << i;
        EXPECT_EQ(row["player_id"], playerId) << i;
    }
}

class AutoplayGmTest : public ::testing::Test {
protected:
    void SetUp() override { server.Start(Engine::Testing::GmConfigBuilder::Sample()); }
    ~AutoplayGmTest() override {
        server.Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    ProcessRun Play(const std::string& seconds) {
        return RunGame({"--headless", "--autoplay", "--fixed-dt", "0.0166", "--seconds", seconds, "--seed", "1", "--debug-log",
                        "--gm-url", server->BaseUrl(), "--data-dir", (dir / "data").string()});
    }
    nlohmann::json Prefs() {
        ProcessRun d = RunGame({"--dump-prefs", "--data-dir", (dir / "data").string()});
        EXPECT_EQ(d.exitCode, 0) << d.output;
        return nlohmann::json::parse(d.output, nullptr, false);
    }

    std::filesystem::path dir = Engine::Testing::MakeScratchDir("gr-e2e");
    Engine::Testing::GmServiceFixture server{dir / "gm.sqlite"};
};

} // namespace

TEST_F(AutoplayGmTest, AutoplayReportsProgressAndSessionsAndKeepsItsPlayerAcrossRuns) {
    constexpr int kSeconds = 150, kLaterSeconds = 90;
    ProcessRun first = Play(std::to_string(kSeconds));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // A normal quit with the session routine running logs no error on the way out.
    EXPECT_FALSE(std::regex_search(first.output, std::regex("(^|\n)error: "))) << first.output;

    // One player, for the sample game.
    nlohmann::json players = server->Rows("players");
    ASSERT_EQ(players.size(), 1u) << players.dump();
    const int64_t playerId = players[0]["player_id"];
    EXPECT_EQ(players[0]["game_id"], 1001);
    EXPECT_EQ(players[0]["init_count"], 1);

    // Progress: "GameStart" first (won), then one record per level end in the game's order, named
    // after the level it was played at, with its result.
    std::vector<LevelEnd> ends = LevelEnds(first.output);
    ASSERT_GE(ends.size(), 2u) << first.output;
    nlohmann::json progress = server->Rows("progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress[0]["step_name"], "GameStart");
    EXPECT_EQ(progress[0]["status"], 1);
    ExpectLevelRecords(progress, 1, ends, playerId);
    int wins = 0;
    for (auto& e : ends) wins += e.won;
    EXPECT_GT(wins, 0) << first.output;

    // The progress level follows the player's level: both moved on by the wins.
    nlohmann::json prefs = Prefs();
    ASSERT_TRUE(prefs.is_object());
    EXPECT_EQ(prefs["PlayerLevel"], 1 + wins) << prefs.dump(1);
    EXPECT_EQ(prefs["gmProgressLevel"], prefs["PlayerLevel"]) << prefs.dump(1);

    // Session entries: one about every 30 s of game time, each key once, keyed by this player,
    // every one confirmed.
    nlohmann::json sessions = server->Rows("session_entries");
    EXPECT_GE(sessions.size(), static_cast<size_t>(kSeconds / 30 - 1)) << sessions.dump(1);
    std::set<std::string> keys;
    for (auto& s : sessions) {
        std::string key = s["entry_key"];
        EXPECT_TRUE(keys.insert(key).second) << key;
        EXPECT_EQ(key.rfind(std::to_string(playerId) + "_", 0), 0u) << key;
        EXPECT_EQ(s["player_id"], playerId) << key;
        EXPECT_FALSE(s["confirmed_ms"].is_null()) << key;
    }

    // Every 30 s of game time sealed one entry of 30 s (its key's seconds 30 apart); what is left of
    // the run waits in the store for the next report.
    int reported = 0;
    for (size_t i = 0; i < sessions.size(); ++i) {
        EXPECT_EQ(sessions[i]["duration"], 30) << sessions[i].dump();
        reported += sessions[i]["duration"].get<int>();
        if (i > 0) {
            int64_t gap = KeySeconds(sessions[i]["entry_key"]) - KeySeconds(sessions[i - 1]["entry_key"]);
            EXPECT_TRUE(gap >= 29 && gap <= 31) << gap;
        }
    }
    int pending = prefs.value("gmSessionDuration", 0);
    EXPECT_LE(reported + pending, kSeconds);
    EXPECT_GE(reported + pending, kSeconds - 2) << reported << " + " << pending;

    // A second short run on the same data keeps the player: same row, initialised twice, and its
    // reports carry the same id.
    ProcessRun second = Play(std::to_string(kLaterSeconds));
    ASSERT_EQ(second.exitCode, 0) << second.output;
    players = server->Rows("players");
    ASSERT_EQ(players.size(), 1u) << players.dump();
    EXPECT_EQ(players[0]["player_id"], playerId);
    EXPECT_EQ(players[0]["init_count"], 2);

    // The second run's entries arrive for the same player, under keys no earlier entry used, and are
    // confirmed; with the first run's they account for every second played.
    nlohmann::json laterSessions = server->Rows("session_entries");
    EXPECT_GT(laterSessions.size(), sessions.size()) << laterSessions.dump(1);
    int laterReported = 0;
    for (auto& s : laterSessions) {
        EXPECT_EQ(s["player_id"], playerId) << s.dump();
        EXPECT_FALSE(s["confirmed_ms"].is_null()) << s.dump();
        laterReported += s["duration"].get<int>();
    }
    int laterPending = Prefs().value("gmSessionDuration", 0);
    EXPECT_LE(laterReported + laterPending, kSeconds + kLaterSeconds);
    EXPECT_GE(laterReported + laterPending, kSeconds + kLaterSeconds - 4) << laterReported << " + " << laterPending;

    // The second run continues at the level reached and reports its own level ends only (no second
    // "GameStart"); the progress level still follows the player's level.
    std::vector<LevelEnd> laterEnds = LevelEnds(second.output);
    ASSERT_FALSE(laterEnds.empty()) << second.output;
    EXPECT_EQ(laterEnds[0].level, 1 + wins);
    nlohmann::json laterProgress = server->Rows("progress");
    ExpectLevelRecords(laterProgress, progress.size(), laterEnds, playerId);
    int laterWins = 0;
    for (auto& e : laterEnds) laterWins += e.won;
    nlohmann::json laterPrefs = Prefs();
    ASSERT_TRUE(laterPrefs.is_object());
    EXPECT_EQ(laterPrefs["PlayerLevel"], 1 + wins + laterWins) << laterPrefs.dump(1);
    EXPECT_EQ(laterPrefs["gmProgressLevel"], laterPrefs["PlayerLevel"]) << laterPrefs.dump(1);
}

TEST_F(AutoplayGmTest, InstallsGivenTheirOwnDeviceIdsAreSeparatePlayersOnOneMachine) {
    // Two data directories on this machine: each with its own --device-id is its own player; a
    // third install without the option is the machine's player.
    const std::string ids[] = {"qa-install-1", "qa-install-2"};
    for (auto& id : ids) {
        ProcessRun run = RunGame({"--headless", "--fixed-dt", "0.0166", "--seconds", "2", "--seed", "1", "--gm-url",
                                  server->BaseUrl(), "--data-dir", (dir / id).string(), "--device-id", id});
        ASSERT_EQ(run.exitCode, 0) << run.output;
    }
    ProcessRun plain = RunGame({"--headless", "--fixed-dt", "0.0166", "--seconds", "2", "--seed", "1", "--gm-url",
                                server->BaseUrl(), "--data-dir", (dir / "plain").string()});
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    nlohmann::json players = server->Rows("players");
    ASSERT_EQ(players.size(), 3u) << players.dump(1);
    std::set<std::string> deviceIds;
    for (auto& p : players) deviceIds.insert(p["device_id"].get<std::string>());
    EXPECT_EQ(deviceIds.size(), 3u) << players.dump(1);
    EXPECT_TRUE(deviceIds.count(ids[0]) && deviceIds.count(ids[1])) << players.dump(1);
}

TEST_F(AutoplayGmTest, EveryGmKeyASessionWritesIsInTheKeyListAndClearingRemovesThemAll) {
    // Long enough to seal session entries, report progress and take the remote settings.
    ProcessRun run = Play("70");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(Engine::PlayerPrefs::Open(dir / "data"));
    const std::set<std::string> listed(std::begin(ZaltroGM::PrefKeys::All), std::end(ZaltroGM::PrefKeys::All));
    int gmKeys = 0;
    for (auto& e : Engine::PlayerPrefs::Entries())
        if (e.key.rfind("gm", 0) == 0) {
            ++gmKeys;
            EXPECT_TRUE(listed.count(e.key)) << e.key << " is written but not in the key list";
        }
    EXPECT_TRUE(Engine::PlayerPrefs::HasKey("gmLastSessionEntrySeconds"));
    EXPECT_GE(gmKeys, 8);

    ZaltroGM::PrefKeys::ClearAll();
    for (auto& e : Engine::PlayerPrefs::Entries()) {
        EXPECT_NE(e.key.rfind("gm", 0), 0u) << e.key << " survives clearing";
        EXPECT_FALSE(listed.count(e.key)) << e.key << " survives clearing";
    }
    Engine::PlayerPrefs::Close();
}
