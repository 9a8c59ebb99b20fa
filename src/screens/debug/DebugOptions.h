#pragma once
// The values and actions the game shows in the debug panel (F1): the player id and GM server, the
// level, the A/B assignment, the league state, a forced build number, wiping local data and test
// analytics events. One shared instance, registered with the panel by the start-up hook.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/debugpanel/DebugPanel.h"

namespace Game::Scripts::Helpers {

class DebugOptions;
using DebugOptionsPropertyChanged = std::function<void(DebugOptions* sender, const std::string& propertyName)>;

class DebugOptions {
public:
    // Layout of an option: group, label and order, as the panel shows them.
    struct DisplayNameAttribute { std::string displayName; };
    struct SortAttribute { int priority = 0; };
    struct NumberRangeAttribute { double min = 0, max = 0; };
    struct IncrementAttribute { double increment = 1; };

    static constexpr const char* NotInitializedText = "Not Initialized yet.";

    // The single instance, created on first use.
    static DebugOptions& Current();

    // Start-up hook, run once when the app starts: registers Current() with the debug panel.
    static void OnStartup();
    // The panel's option container of Current() (built by OnStartup; null before).
    static std::shared_ptr<Engine::OptionContainer> Container();

    // (sender, property name); and the data-binding notification, which carries the name alone.
    Engine::Event<DebugOptions*, std::string> PropertyChanged;
    Engine::Event<std::string> BindingPropertyChanged;
    void OnPropertyChanged(const std::string& propertyName);

    // "Device Options"
    void ClearPlayerPrefs();
    // "GamePlay"
    std::string PlayerId() const;
    std::string ConnectedServer() const;
    int Level() const;
    void SetLevel(int value);
    // "AbTest"
    int AbTestId() const;
    void SetAbTestId(int value);
    int AbTestGroup() const;
    void SetAbTestGroup(int value);
    void UpdateAbTest();
    void ClearAbTest();
    // "AnalyticsTest"
    void SendStringAndIntParameter();
    void SendOnlyStringParameter();
    // "Leaderboard"
    std::string LeagueData() const;
    int League() const;
    void SetLeague(int value);
    int PositionInTheLeague() const;
    void SetPositionInTheLeague(int value);
    // "Project Settings"
    bool ForceCustomBuildNumberUsage() const;
    void SetForceCustomBuildNumberUsage(bool value);
    float CustomBuildNumber() const;
    void SetCustomBuildNumber(float value);

    // Builds the option container of this instance (every option of the groups above).
    std::shared_ptr<Engine::OptionContainer> BuildContainer();

private:
    DebugOptions() = default;
    void SendAbTest(int id, int group);
};

} // namespace Game::Scripts::Helpers
