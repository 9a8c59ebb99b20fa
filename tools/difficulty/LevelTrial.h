#pragma once
// One play of a level by the autoplay bot, headless on the manual clock, in a runtime of its own:
// what tools/difficulty repeats over levels, skills and seeds, and what the level tests use.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace GateRunnerTools {

struct TrialResult {
    bool finished = false; // the level ended (won or lost) before the time limit
    bool won = false;
    double seconds = 0;    // clock time from the first frame to the level's end
};

struct TrialOptions {
    float skill = 1;          // the bot's skill, 0..1
    uint64_t seed = 1;        // seed of every random draw (links, the bot's carelessness)
    double frameDt = 1.0 / 60; // seconds per frame
    double timeLimit = 600;   // seconds of clock time before the play is given up
};

// Plays `levelPath` (a level template, "Levels/Level_3") once. `dataDir` holds the player's stats
// of the play (a scratch directory; its stores are opened and closed here).
TrialResult PlayLevel(const std::string& levelPath, const TrialOptions& options, const std::filesystem::path& dataDir);

// The level names of the first scene's level list ("1", "2", ...), in order, from the assets root.
std::vector<std::string> ShippedLevelNames(const std::filesystem::path& assetsRoot);

} // namespace GateRunnerTools
