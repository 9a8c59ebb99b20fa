#pragma once
// Wiring of the template screens, the debug options and the analytics relay into the app.
//
//   RegisterTemplateComponents();                    // before loading scenes or templates
//   for (auto& hook : StartupHooks()) AppBootstrap::AddStartup(hook.name, ..., hook.order);
//
// The components of the template views (and the engine widgets their templates in
// assets/ui/templates/ use, unless already registered under the same name) are registered under
// their class names: "IDFAAuthorizationOverlay", "UpdateRequiredPopup", "NoInternetOverlay",
// "ConsentOverlay", "LoadingOverlay", "AdsNotReadyOverlay", "ZalButton", "ZalAnalyticsController".
#include <functional>
#include <string>
#include <vector>

namespace Game::ZaltroTemplates {

void RegisterTemplateComponents();

struct StartupHook {
    std::string name;
    std::function<void()> run;
    int order = 0; // AppBootstrap order: after the first scene is built (order 0)
};

// The app's five start-up hooks, each to run once, in this order: the common template screens,
// the ad screens, the Facebook SDK, the debug options, the tracking-authorization controller.
std::vector<StartupHook> StartupHooks();

} // namespace Game::ZaltroTemplates
