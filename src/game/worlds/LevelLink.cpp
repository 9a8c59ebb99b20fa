/*
 * Finds the level and passes two end-of-level calls on to it. Callers hold the level as a plain
 * Component, so only this code needs the LevelBehaviour type; a null or different component fails
 * the cast and is ignored.
 */
#include "game/worlds/LevelLink.h"

#include "game/LevelBehaviour.h"
#include "platform/core/Runtime.h"

namespace CpiTemplate::Game::Scripts::LevelLink {

using ::Game::Scripts::Controllers::LevelBehaviour;

Engine::Component* FindLevel() { return Engine::FindObjectOfType<LevelBehaviour>(true); }

void Complete(Engine::Component* level, bool isSuccess, float delayTime) {
    if (auto* l = dynamic_cast<LevelBehaviour*>(level)) l->Complete(isSuccess, delayTime);
}

void OnLevelComplete(Engine::Component* level, bool success, float delayTime) {
    if (auto* l = dynamic_cast<LevelBehaviour*>(level)) l->OnLevelComplete(success, delayTime);
}

} // namespace CpiTemplate::Game::Scripts::LevelLink
