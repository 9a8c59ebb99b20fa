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
    // Each component registers itself, once, from the file that defines its field table; naming
    // the tables here links those files in, so the level and model files can name every type.
    using ::Game::Scripts::Controllers::InputController;
    (void)InputController::Fields();
    (void)WorldController::Fields();
    (void)MultiWorldController::Fields();
    (void)DualPortalController::Fields();
    (void)MultiPlayerController::Fields();
    (void)MultiPlayerAnimationController::Fields();
    (void)MoneyController::Fields();
    (void)ObstacleController::Fields();
    (void)SpeedBoostIndicatorController::Fields();
    (void)FinishLineController::Fields();
    (void)FinishBlock::Fields();
    (void)LevelBuilder::Fields();
    (void)PrimitivePart::Fields();
    // The bot has no fields and no file of the level names it: it is registered here, once.
    static const bool bot = (Engine::ComponentRegistry::Register<AutoplayBot>("AutoplayBot"), true);
    (void)bot;
}

} // namespace CpiTemplate::Game::Scripts
