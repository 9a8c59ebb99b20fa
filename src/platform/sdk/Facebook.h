#pragma once
// Stand-in for the Facebook SDK: initialization with a completion and a hide callback, the
// advertiser-tracking flag and the app activation, recorded in the SDK call log (SdkCallLog.h)
// under "Facebook".
//
// Init completes on the next frame (the real SDK calls back later, never inside Init), when the
// completion callback runs with IsInitialized() telling the outcome. How the stand-in behaves can be
// set before a run (tests, --facebook-* style switches of a host):
//   Facebook::SetStandInBehaviour({.initSucceeds = false});
#include <functional>

namespace Engine {

struct FacebookStandInBehaviour {
    bool initSucceeds = true;        // Init ends initialized
    bool alreadyInitialized = false; // the SDK reports itself initialized before any Init
};

class Facebook {
public:
    Facebook() = delete;
    using InitDelegate = std::function<void()>;
    using HideGameDelegate = std::function<void(bool isGameShown)>;

    static bool IsInitialized();
    // Recorded as "Init". The completion runs on the next frame; `onHide` is kept for ShowOwnScreen.
    static void Init(InitDelegate onInitComplete, HideGameDelegate onHide = nullptr);
    // Recorded as "SetAdvertiserTrackingEnabled" {"enabled": bool}.
    static void SetAdvertiserTrackingEnabled(bool enabled);
    static bool AdvertiserTrackingEnabled();
    // Recorded as "ActivateApp" {"advertiserTrackingEnabled": bool}.
    static void ActivateApp();

    // The SDK hiding the game behind (or giving it back from) one of its own screens: calls the
    // hide callback given to Init. Recorded as "HideGame" {"isGameShown": bool}.
    static void ShowOwnScreen(bool shown);

    // Applies to the current run; back to the defaults when the runtime ends.
    static void SetStandInBehaviour(FacebookStandInBehaviour behaviour);
};

} // namespace Engine
