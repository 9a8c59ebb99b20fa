#pragma once
// The kinds of on-screen hint; also the keys of the controller's hint table.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Game::Scripts::Controllers {

enum class TutorialType : int32_t {
    Tap = 0,
    Drag = 1,
    Hold = 2,
};

// "Tap", "Drag", "Hold".
std::string_view ToString(TutorialType type);
// The member of that name, or nullopt.
std::optional<TutorialType> TutorialTypeFromString(std::string_view name);

} // namespace Game::Scripts::Controllers
