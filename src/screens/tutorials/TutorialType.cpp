/*
 * Maps each hint kind to its name and back; the reverse lookup compares against ToString, so the
 * spellings live in one switch.
 */
#include "screens/tutorials/TutorialType.h"

namespace Game::Scripts::Controllers {

std::string_view ToString(TutorialType type) {
    switch (type) {
    case TutorialType::Tap: return "Tap";
    case TutorialType::Drag: return "Drag";
    case TutorialType::Hold: return "Hold";
    }
    return "";
}

std::optional<TutorialType> TutorialTypeFromString(std::string_view name) {
    // A new member must join this list too.
    for (TutorialType t : {TutorialType::Tap, TutorialType::Drag, TutorialType::Hold})
        if (ToString(t) == name) return t;
    return std::nullopt;
}

} // namespace Game::Scripts::Controllers
