#pragma once
// Content types shared by the navigation framework and the game.
namespace ZaltroNavigation {

struct CommonContentTypes {
    static constexpr const char* MainMenuPanel = "MainMenuPanel";
    static constexpr const char* UpdateRequiredPopup = "UpdateRequiredPopup";
    static constexpr const char* LoadingOverlay = "LoadingOverlay";
    static constexpr const char* NoInternetOverlay = "NoInternetOverlay";
    static constexpr const char* IDFAAuthorizationOverlay = "IDFAAuthorizationOverlay";
};

} // namespace ZaltroNavigation
