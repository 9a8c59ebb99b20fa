#include "game/GameplayComponents.h"

#include "game/autoplay/AutoplayBot.h"
#include "game/input/InputController.h"
#include "game/track/FinishLineController.h"
#include "game/track/LevelBuilder.h"
#include "game/track/PrimitivePart.h"
#include "game/track/TrackObjects.h"
#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/DualPortalController.h"
#include "game/worlds/MultiWorldController.h"
#include "game/worlds/WorldController.h"
#include "platform/resources/ComponentRegistry.h"

namespace CpiTemplate::Game::Scripts {

void RegisterGameplayComponents() {
    using Engine::ComponentRegistry;
    ComponentRegistry::Register<::Game::Scripts::Controllers::InputController>("InputController");
    ComponentRegistry::Register<WorldController>("WorldController");
    ComponentRegistry::Register<MultiWorldController>("MultiWorldController");
    ComponentRegistry::Register<DualPortalController>("DualPortalController");
    ComponentRegistry::Register<MultiPlayerController>("MultiPlayerController");
    ComponentRegistry::Register<MultiPlayerAnimationController>("MultiPlayerAnimationController");
    ComponentRegistry::Register<MoneyController>("MoneyController");
    ComponentRegistry::Register<ObstacleController>("ObstacleController");
    ComponentRegistry::Register<SpeedBoostIndicatorController>("SpeedBoostIndicatorController");
    ComponentRegistry::Register<FinishLineController>("FinishLineController");
    ComponentRegistry::Register<FinishBlock>("FinishBlock");
    ComponentRegistry::Register<LevelBuilder>("LevelBuilder");
    ComponentRegistry::Register<PrimitivePart>("PrimitivePart");
    ComponentRegistry::Register<AutoplayBot>("AutoplayBot");
}

} // namespace CpiTemplate::Game::Scripts
