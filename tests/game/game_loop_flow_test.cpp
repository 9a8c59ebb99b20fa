// gaterunner as a real process: the headless level loop on the fixed clock (over levels that drive
// themselves, in the self-playing build of the game), the stats it leaves behind (--dump-prefs)
// and a second run that continues from them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/ProcessRun.h"
#include "support/SelfPlayingAssets.h"
#include "support/TestWorld.h"

namespace {

using Engine::Testing::SelfPlayingAssets;

// The self-playing build of the game (the game linked with the harness's straight-track level).
std::filesystem::path GameBinary() { return GR_SELFPLAY_BIN; }

using Engine::Testing::ProcessRun;

// Without an assets path the variable is not passed, which is enough for a run that just dumps the
// stats.
ProcessRun RunGame(const std::vector<std::string>& args, const std::filesystem::path& assets = {}) {
    std::vector<std::pair<std::string, std::string>> env;
    if (!assets.empty()) env.emplace_back("GR_ASSETS_DIR", assets.string());
    return Engine::Testing::RunProcess(GameBinary(), args, env);
}

// One log line, not one level: a played level gives a start and then a result with the same
// number.
struct Level {
    int number;
    std::string outcome; // "started", "won", "lost"
};

// Keeps the order of the output. A line such as "[GameController] : Level 2 won" becomes {2,
// "won"}, so a change to that log text leaves the list short or empty.
std::vector<Level> LevelLines(const std::string& out) {
    std::vector<Level> levels;
    std::regex re(R"(\[GameController\] : Level (\d+) (started|won|lost))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it)
        levels.push_back({std::stoi((*it)[1]), (*it)[2]});
    return levels;
}

class GameLoopProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(GameBinary())) GTEST_SKIP() << "gaterunner not built at " << GameBinary();
    }
    // Declared before assets, whose initializer uses it.
    std::filesystem::path dir = Engine::Testing::MakeScratchDir("gr-loop");
    std::filesystem::path assets = SelfPlayingAssets(dir / "assets");
    ~GameLoopProcessTest() override {
        // The error code form reports a failed removal without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Each call is a new process on the same data folder, so a later run finds the stats of the
    // earlier one.
    ProcessRun Play(const char* seed, const char* seconds = "60") {
        return RunGame({"--headless", "--autoplay", "--fixed-dt", "0.02", "--seconds", seconds, "--seed", seed, "--offline",
                        "--debug-log", "--data-dir", (dir / "data").string()},
                       assets);
    }
    nlohmann::json Dump() {
        ProcessRun d = RunGame({"--dump-prefs", "--data-dir", (dir / "data").string()});
        EXPECT_EQ(d.exitCode, 0) << d.output;
        // With exceptions off, bad JSON gives a discarded value, which the is_object() check in
        // the test catches.
        return nlohmann::json::parse(d.output, nullptr, false);
    }
};

} // namespace

TEST_F(GameLoopProcessTest, HeadlessLoopAdvancesOnWinsAndASecondRunContinues) {
    ProcessRun first = Play("5");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    auto levels = LevelLines(first.output);
    ASSERT_GE(levels.size(), 6u) << first.output;

    // Each turn: curtain in, level started, curtain out, end panel, result; the number moves on wins.
    const auto& out = first.output;
    // find gives the first match, so these checks follow the first turn.
    EXPECT_LT(out.find("Panel opening: LoadingPanel"), out.find("Begin TRANSITION"));
    EXPECT_LT(out.find("Begin TRANSITION"), out.find("Level 1 started"));
    EXPECT_LT(out.find("Level 1 started"), out.find("Panel opening: InGamePanel"));
    // "GameoverPanel" here and "GameOverPanel" in the next check differ in case, and the search
    // tells them apart.
    EXPECT_LT(out.find("Panel opening: InGamePanel"), out.find("GameoverPanel"));
    EXPECT_LT(out.find("GameoverPanel"), out.find("Panel opening: GameOverPanel"));
    int expected = 1, wins = 0, losses = 0;
    // Starts and results alternate, and a number repeats after a loss: started 1, lost 1, started
    // 1, won 1, started 2. The run stops by time, so the last start may have no result.
    for (size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(levels[i].number, expected) << "line " << i;
        EXPECT_EQ(levels[i].outcome == "started", i % 2 == 0) << "line " << i;
        if (levels[i].outcome == "won") ++wins, ++expected;
        if (levels[i].outcome == "lost") ++losses;
    }
    EXPECT_GT(wins, 0);
    std::regex reward(R"(GameOverPanel \((won|lost), reward (\d+)\))");
    int rewards = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), reward); it != std::sregex_iterator(); ++it, ++rewards) {
        int r = std::stoi((*it)[2]);
        EXPECT_TRUE(r >= 100 && r <= 199) << r;
    }
    // The panel line comes before the result line, so a run that stops between them has one reward
    // more.
    EXPECT_GE(rewards, wins + losses);

    nlohmann::json stats = Dump();
    ASSERT_TRUE(stats.is_object());
    for (const char* key : {"CurrencyAmount", "PlayerLevel", "FirstLevelCompleted", "Vibration",
                            "LeaderboardLeagueTypeIndex", "LeaderboardPosition"})
        EXPECT_TRUE(stats.contains(key)) << key;
    EXPECT_EQ(stats["PlayerLevel"], 1 + wins);
    EXPECT_EQ(stats["FirstLevelCompleted"], true);
    EXPECT_EQ(stats["Vibration"], true);
    EXPECT_GE(stats["LeaderboardLeagueTypeIndex"].get<int>(), 0) << "the league table has placed the player";
    // Each result stands for a reward of at least 100, so two wins and a loss mean 300 or more.
    EXPECT_GE(stats["CurrencyAmount"].get<int>(), 100 * (wins + losses));

    // Another seed on the same data folder: what carries over is the stored stats.
    ProcessRun second = Play("6", "20");
    ASSERT_EQ(second.exitCode, 0) << second.output;
    auto again = LevelLines(second.output);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].number, 1 + wins);
    EXPECT_EQ(again[0].outcome, "started");
    EXPECT_GE(Dump()["CurrencyAmount"].get<int>(), stats["CurrencyAmount"].get<int>());
}
