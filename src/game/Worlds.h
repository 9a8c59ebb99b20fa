#pragma once
// The parallel worlds of a level. A member's name is also the label a portal shows for the world
// it leads to.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CpiTemplate::Game::Scripts {

enum class Worlds : int { Cop = 0, F1 = 1, Monster = 2, PickUp = 3, Plane = 4, Sport = 5 };

inline constexpr std::array<std::string_view, 6> WorldsNames{"Cop", "F1", "Monster", "PickUp", "Plane", "Sport"};

// The member's name ("Monster"); "" for a value outside the enum.
inline constexpr std::string_view ToString(Worlds world) {
    auto i = static_cast<int>(world);
    return i >= 0 && i < static_cast<int>(WorldsNames.size()) ? WorldsNames[static_cast<size_t>(i)] : std::string_view();
}

// The member of this name (as level data spells it), if any.
inline constexpr std::optional<Worlds> WorldsFromString(std::string_view name) {
    for (size_t i = 0; i < WorldsNames.size(); ++i)
        if (WorldsNames[i] == name) return static_cast<Worlds>(i);
    return std::nullopt;
}

// Name and member of every world, for the field tables of components that name one.
inline std::vector<std::pair<std::string, Worlds>> WorldsByName() {
    std::vector<std::pair<std::string, Worlds>> out;
    for (size_t i = 0; i < WorldsNames.size(); ++i) out.emplace_back(std::string(WorldsNames[i]), static_cast<Worlds>(i));
    return out;
}

} // namespace CpiTemplate::Game::Scripts
