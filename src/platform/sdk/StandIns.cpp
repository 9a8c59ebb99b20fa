// The three SDK stand-ins. Each keeps its state for one engine run and records every call.
#include <optional>

#include "platform/core/Runtime.h"
#include "platform/sdk/EngineAnalytics.h"
#include "platform/sdk/Facebook.h"
#include "platform/sdk/GameAnalytics.h"
#include "platform/sdk/SdkCallLog.h"

namespace Engine {

namespace {

// The stand-ins' state belongs to the run (Engine::RunState).

struct GameAnalyticsState {
    // Copied into the log with each design event, so an event shows the id that was set when it
    // was sent; empty until SetCustomId is called.
    std::string customId;
    bool initialized = false;
};

// Init does not finish at once: initStarted and pendingCompletion hold the request until the
// PreUpdate hook settles it and writes initialized.
struct FacebookState {
    FacebookStandInBehaviour behaviour;
    bool initialized = false;
    bool initStarted = false;
    bool trackingEnabled = false;
    Facebook::InitDelegate pendingCompletion;
    Facebook::HideGameDelegate onHide;
    // One hook serves later Init calls too, because it reads this state afresh whenever it runs.
    bool hookAdded = false;
};

} // namespace

// --- GameAnalytics ---

void GameAnalytics::SetCustomId(const std::string& customId) {
    RunState<GameAnalyticsState>().customId = customId;
    SdkCallLog::Record("GameAnalytics", "SetCustomId", Json{{"customId", customId}});
}

void GameAnalytics::Initialize() {
    auto& s = RunState<GameAnalyticsState>();
    s.initialized = true;
    SdkCallLog::Record("GameAnalytics", "Initialize", Json{{"customId", s.customId}});
}

// An event sent before Initialize is still recorded, with initialized false, so the log reveals a
// wrong call order instead of hiding it.
void GameAnalytics::NewDesignEvent(const std::string& eventName) {
    auto& s = RunState<GameAnalyticsState>();
    SdkCallLog::Record("GameAnalytics", "NewDesignEvent",
                       Json{{"eventName", eventName}, {"customId", s.customId}, {"initialized", s.initialized}});
}

bool GameAnalytics::IsInitialized() { return RunState<GameAnalyticsState>().initialized; }
const std::string& GameAnalytics::CustomId() { return RunState<GameAnalyticsState>().customId; }

// --- the engine's analytics service ---

AnalyticsResult EngineAnalytics::CustomEvent(const std::string& eventName, const Json& parameters) {
    // Returns before recording, so a rejected event leaves no entry in the call log.
    if (eventName.empty()) return AnalyticsResult::InvalidData;
    SdkCallLog::Record("EngineAnalytics", "CustomEvent", Json{{"eventName", eventName}, {"parameters", parameters}});
    return AnalyticsResult::Ok;
}

// --- Facebook ---

bool Facebook::IsInitialized() {
    auto& s = RunState<FacebookState>();
    // The behaviour flag makes this true without an Init call, and it stays true even if a later
    // Init is set to fail.
    return s.initialized || s.behaviour.alreadyInitialized;
}

// Only stores the request; the completion runs from the PreUpdate hook, never inside this call. A
// second Init before that replaces both delegates, so only the later completion is called.
void Facebook::Init(InitDelegate onInitComplete, HideGameDelegate onHide) {
    auto& s = RunState<FacebookState>();
    SdkCallLog::Record("Facebook", "Init");
    s.initStarted = true;
    s.onHide = std::move(onHide);
    s.pendingCompletion = std::move(onInitComplete);
    // Without a current Runtime the request stays pending and hookAdded stays false, so a later
    // Init can still add the hook.
    if (!s.hookAdded && Runtime::Current()) {
        s.hookAdded = true;
        Runtime::Current()->AddHook(Phase::PreUpdate, [] {
            auto& st = RunState<FacebookState>();
            if (!st.initStarted) return;
            // Cleared before the completion runs, so an Init made from inside it counts as a new
            // request.
            st.initStarted = false;
            // Read at completion, so a behaviour set after Init but before the hook still decides
            // the result. The completion is called on failure too.
            st.initialized = st.behaviour.initSucceeds;
            SdkCallLog::Record("Facebook", "InitCompleted", Json{{"initialized", st.initialized}});
            if (auto done = std::move(st.pendingCompletion)) {
                // Emptied before the call, not after, or a delegate stored by a nested Init would
                // be lost.
                st.pendingCompletion = nullptr;
                done();
            }
        });
    }
}

void Facebook::SetAdvertiserTrackingEnabled(bool enabled) {
    RunState<FacebookState>().trackingEnabled = enabled;
    SdkCallLog::Record("Facebook", "SetAdvertiserTrackingEnabled", Json{{"enabled", enabled}});
}

bool Facebook::AdvertiserTrackingEnabled() { return RunState<FacebookState>().trackingEnabled; }

void Facebook::ActivateApp() {
    SdkCallLog::Record("Facebook", "ActivateApp",
                       Json{{"advertiserTrackingEnabled", RunState<FacebookState>().trackingEnabled}});
}

void Facebook::ShowOwnScreen(bool shown) {
    auto& s = RunState<FacebookState>();
    SdkCallLog::Record("Facebook", "HideGame", Json{{"isGameShown", shown}});
    // Calls the delegate from the latest Init; before Init, or with an empty one, the call is only
    // recorded.
    if (s.onHide) s.onHide(shown);
}

void Facebook::SetStandInBehaviour(FacebookStandInBehaviour behaviour) { RunState<FacebookState>().behaviour = behaviour; }

} // namespace Engine
