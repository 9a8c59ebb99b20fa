#pragma once
// The one place where the worlds, vehicles and finish lines reach the level that hosts them
// (its root LevelBehaviour): finding it and reporting the end of the level.
#include "platform/core/Component.h"

namespace CpiTemplate::Game::Scripts::LevelLink {

// The first level in the loaded scenes, or null (a world built on its own, in tests).
Engine::Component* FindLevel();
// LevelBehaviour::Complete(isSuccess, delayTime) on `level`; nothing without a level.
void Complete(Engine::Component* level, bool isSuccess, float delayTime);
// LevelBehaviour::OnLevelComplete(success, delayTime) on `level`; nothing without a level.
void OnLevelComplete(Engine::Component* level, bool success, float delayTime);

} // namespace CpiTemplate::Game::Scripts::LevelLink
