#pragma once
// Content types of the game's own panels (navigation definitions in the first scene use them).
namespace Game::Scripts::Models {

struct GameContentTypes {
    static constexpr const char* GameOverPanel = "GameOverPanel";
    static constexpr const char* InGamePanel = "InGamePanel";
    static constexpr const char* LoadingPanel = "LoadingPanel";
};

} // namespace Game::Scripts::Models
