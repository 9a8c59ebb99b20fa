#pragma once
// An assets folder that is the game's own except for its levels: every name of the first scene's
// level list gets a straight-track level that plays to its end by itself, so the level loop turns
// in a test whatever the game's real levels need from a player. In-process the call registers the
// level body (StraightTrackLevel); a game process needs the self-playing build of the game
// (GR_SELFPLAY_BIN, tests/support/CMakeLists.txt), which links it.
#include <filesystem>
#include <string>
#include <vector>

namespace Engine::Testing {

std::filesystem::path SelfPlayingAssets(const std::filesystem::path& dir, std::vector<std::string>* levelNames = nullptr);

} // namespace Engine::Testing
