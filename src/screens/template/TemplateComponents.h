#pragma once
// The components of the template screens, the debug options and the analytics relay.
//
//   RegisterTemplateComponents();                    // before loading scenes or templates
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

} // namespace Game::ZaltroTemplates
