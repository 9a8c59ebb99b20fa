#include "GameScene.h"

#include <memory>
#include <string>

#include "Demo.h"
#include "GameApp.h"
#include "analytics/ZalAnalyticsController.h"
#include "game/GameComponents.h"
#include "game/GameHooks.h"
#include "game/GameOverPanelParams.h"
#include "game/GameplayComponents.h"
#include "game/feel/Motions.h"
#include "gm/ZalGm.h"
#include "gm/ZalGmController.h"
#include "gm/ZalGmControllerBase.h"
#include "gm/ZalGmPlayerProgress.h"
#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/resources/Resources.h"
#include "analytics/ZalFacebookController.h"
#include "gm/ZalGmIDFAController.h"
#include "gm/ZalGmLiveTune.h"
#include "screens/debug/DebugOptions.h"
#include "screens/gameover/EndLevelComponents.h"
#include "screens/template/AdUiController.h"
#include "screens/template/CommonUiController.h"
#include "screens/template/TemplateComponents.h"
#include "screens/hud/HudComponents.h"
#include "screens/tutorials/TutorialComponents.h"
#include "screens/tutorials/TutorialController.h"
#include "util/ZalLog.h"

namespace GateRunner {

namespace {

using Game::Scripts::Controllers::GameHooks;

void WireGameHooks() {
    GameHooks::SetDoAfterGmHostInitialized([](GameHooks::Action action) {
        ZaltroGM::ZalGmControllerBase::DoAfterInitialized(std::move(action));
    });
    GameHooks::SetStartProgress([] {
        if (ZaltroGM::ZalGm::PlayerProgress) ZaltroGM::ZalGm::PlayerProgress->StartProgress();
    });
    GameHooks::SetStopProgress([](int status) {
        if (ZaltroGM::ZalGm::PlayerProgress) ZaltroGM::ZalGm::PlayerProgress->StopProgress(status);
    });
    GameHooks::SetReportFirstLevelCompleted([] { ZaltroAnalytics::ZalAnalyticsController::ReportFirstLevelCompleted(); });
    // The level's start tap and the level end's stop play the hints of the scene's tutorials.
    Game::Scripts::Controllers::TutorialController::InstallGameHooks();
    // The small motions (camera shake, coin spin, gate bursts) follow the quality live tuning sets.
    if (ZaltroGM::ZalGm::LiveTune)
        ZaltroGM::ZalGm::LiveTune->QualitySettingsApplied.Subscribe(
            [](int quality) { CpiTemplate::Game::Scripts::MotionSettings::SetQualityLevel(quality); });
}

// With --debug-log: one line per panel step, so a run shows the order of the loop.
void TracePanels() {
    auto* panels = ZaltroNavigation::Nav::Panel();
    if (!panels) return;
    static ZaltroLog::ZalLog trace("GameFlow", ZaltroLog::DebugLevels::Info);
    panels->ActiveViewChanged.Subscribe([panels](std::string ct) {
        std::string extra;
        if (auto p = std::dynamic_pointer_cast<Game::Scripts::Models::GameOverPanelParams>(panels->ActiveParams()))
            extra = std::string(p->IsSuccess ? " (won" : " (lost") + ", reward " + std::to_string(p->EarnedCoin) + ")";
        trace.Info("Panel opening: " + ct + extra);
    });
    panels->Closed.Subscribe([](std::string ct) { trace.Info("Panel closed: " + ct); });
    if (panels->ActiveParams()) trace.Info("Panel opening: " + panels->ActiveParams()->ContentType);
}

void RegisterComponents() {
    Game::Scripts::Controllers::RegisterGameComponents();
    Game::Scripts::Views::RegisterHudComponents();
    Game::Scripts::Views::RegisterEndLevelComponents();
    Game::Scripts::Views::RegisterTutorialComponents();
    CpiTemplate::Game::Scripts::RegisterGameplayComponents();
}

} // namespace

bool BuildGame(const Options& options, std::string* error) {
    if (options.debugLog) ZaltroLog::ZalLog::IsDebugModeOn = true;
    RegisterComponents();

    // The GM host comes first: the game flow waits for it.
    if (!Engine::FindObjectOfType<ZaltroGM::ZalGmControllerBase>(true)) {
        std::string why;
        auto configFile = Engine::Resources::AssetsRoot() / "gm" / "gm-config.json";
        if (!ZaltroGames::ZalGmController::CreateHostFromConfig(configFile, options.gmUrl, &why)) {
            *error = "GM configuration: " + why;
            return false;
        }
    }
    WireGameHooks();

    // Strict: a first scene with a broken field fails the start with the line naming it, instead
    // of starting a game that is silently wrong.
    std::string why;
    auto roots = Engine::SceneLoader::Load("Main", &why);
    if (roots.empty()) {
        *error = "first scene '" + Engine::Resources::AssetsRoot().string() + "/scenes/Main.json' could not be loaded: " + why;
        return false;
    }
    TracePanels();
    return true;
}

void AddRunSteps(GameApp& app) {
    namespace Templates = Game::ZaltroTemplates;
    // The template screens' components (their views are scene data, also in the first scene).
    app.AddStep("template components", [](const Options&) { Templates::RegisterTemplateComponents(); });
    if (app.options().demo) app.AddStep("demo scene", [](const Options&) { BuildDemoScene(); });
    else app.AddStep("game scene", GameApp::Step(BuildGame));

    // Once the first scene is built, in this order: the common template screens, the ad screens,
    // the Facebook SDK, the debug options, the tracking-authorization controller.
    app.AddStep("CommonUiController.Initialize", [](const Options&) { Templates::UI::Common::CommonUiController::Initialize(); }, 10);
    app.AddStep("AdUiController.Initialize", [](const Options&) { Templates::UI::Ad::AdUiController::Initialize(); }, 11);
    app.AddStep("ZalFacebookController.Initialize", [](const Options&) { ZaltroFacebook::ZalFacebookController::Initialize(); }, 12);
    app.AddStep("DebugOptions.OnStartup", [](const Options&) { Game::Scripts::Helpers::DebugOptions::OnStartup(); }, 13);
    app.AddStep("ZalGmIDFAController.Initialize", [](const Options&) { ZaltroGM::ZalGmIDFAController::Initialize(); }, 14);
}

} // namespace GateRunner
