/*
 * Puts the game's debug settings and actions on the platform's debug panel. OnStartup gets the
 * run's single DebugOptions through Current, lets it build a container of labelled entries and
 * registers that container. The entries call back into the instance, whose getters and setters
 * forward to the player data, the install's config and the build number override, so values are
 * read when the panel asks for them. Wiping local data, also after a successful A/B update, ends
 * in quitting the app.
 */
#include "screens/debug/DebugOptions.h"

#include "analytics/ZalAnalyticsController.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "gm/ZalGm.h"
#include "gm/ZalGmConfig.h"
#include "gm/ZalGmControllerBase.h"
#include "gm/ZalGmReporting.h"
#include "platform/app/Application.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "screens/debug/DebugLeagueData.h"

namespace Game::Scripts::Helpers {

using Models::PlayerData;

namespace {

// The run's instance and its panel registration (the panel forgets its containers when the
// runtime ends).
struct PanelRegistration {
    // Declared before the container, so this struct releases it last: the container's entries
    // refer to this instance.
    std::unique_ptr<DebugOptions> instance;
    std::shared_ptr<Engine::OptionContainer> container;
};
PanelRegistration& S() { return Engine::RunState<PanelRegistration>(); }

// Every preference goes, the player's protected stats included, and nothing dirty is left for the
// quit path to write back; then the app quits.
void WipeLocalDataAndQuit() {
    // Saving comes before deleting: the other way round, the saved stats would be written back
    // into the emptied store. The step is skipped while the stat store is not up.
    if (Plugins::KelStats::PlayerStats::IsInitialized()) Plugins::KelStats::PlayerStats::SaveDirtyStats();
    Engine::PlayerPrefs::DeleteAll();
    if (Engine::ProtectedPrefs::IsOpen()) Engine::ProtectedPrefs::DeleteAll();
    Engine::Application::Quit();
}

// Without a sort the entry keeps the default of OptionAttributes.
Engine::OptionAttributes Layout(const char* category, std::optional<DebugOptions::SortAttribute> sort = std::nullopt) {
    Engine::OptionAttributes a;
    a.category = category;
    if (sort) a.sort = sort->priority;
    return a;
}

} // namespace

// One instance per run, so its listeners end with the run.
DebugOptions& DebugOptions::Current() {
    auto& instance = S().instance;
    if (!instance) instance.reset(new DebugOptions()); // the constructor is private to Current
    return *instance;
}

void DebugOptions::OnStartup() {
    PanelRegistration& s = S();
    // A second call in the same run replaces the earlier container, so the entries are not
    // registered twice.
    if (s.container) Engine::DebugPanel::RemoveOptionContainer(s.container);
    s.container = Current().BuildContainer();
    Engine::DebugPanel::AddOptionContainer(s.container);
}

// Null until OnStartup has been called in this run.
std::shared_ptr<Engine::OptionContainer> DebugOptions::Container() { return S().container; }

// Tells both kinds of listeners: the first event also carries the sender, the second just the
// name.
void DebugOptions::OnPropertyChanged(const std::string& propertyName) {
    PropertyChanged.Raise(this, propertyName);
    BindingPropertyChanged.Raise(propertyName);
}

void DebugOptions::ClearPlayerPrefs() { WipeLocalDataAndQuit(); }

// An id of 0 counts as not assigned yet and shows the placeholder text.
std::string DebugOptions::PlayerId() const {
    if (ZaltroGM::ZalGm::PlayerId == 0) return NotInitializedText;
    return std::to_string(ZaltroGM::ZalGm::PlayerId);
}

std::string DebugOptions::ConnectedServer() const { return std::string("GM") + " : " + ZaltroGM::ZalGm::ZalGmTrackerUrl; }

// The player's values read 0 (and ignore writes) until the stat store is up.
static bool StatsReady() { return Plugins::KelStats::PlayerStats::IsInitialized(); }

int DebugOptions::Level() const { return StatsReady() ? PlayerData::PlayerLevel() : 0; }
// The check matches the getter's, so a write before the stat store is up is dropped rather than
// kept for later.
void DebugOptions::SetLevel(int value) {
    if (StatsReady()) PlayerData::SetPlayerLevel(value);
}

// The A/B values live in the install's identity, in memory; before it exists they read 0.
int DebugOptions::AbTestId() const { return ZaltroGM::ZalGm::Config() ? ZaltroGM::ZalGm::Config()->AbTestId : 0; }
// Changes the config in memory and sends nothing; that is left to UpdateAbTest. Without a config
// the value is dropped.
void DebugOptions::SetAbTestId(int value) {
    if (auto* c = ZaltroGM::ZalGm::Config()) c->AbTestId = value;
}
int DebugOptions::AbTestGroup() const { return ZaltroGM::ZalGm::Config() ? ZaltroGM::ZalGm::Config()->AbTestGroup : 0; }
void DebugOptions::SetAbTestGroup(int value) {
    if (auto* c = ZaltroGM::ZalGm::Config()) c->AbTestGroup = value;
}

// Sends what the two values read now, so edits to both go out together; without a config that is 0
// and 0.
void DebugOptions::UpdateAbTest() { SendAbTest(AbTestId(), AbTestGroup()); }
// Sends 0 and 0 but leaves the config's values as they are.
void DebugOptions::ClearAbTest() { SendAbTest(0, 0); }

// On success the install starts over with the new assignment; a failure changes nothing.
void DebugOptions::SendAbTest(int id, int group) {
    // Without a reporter nothing is sent and nothing is wiped.
    if (!ZaltroGM::ZalGm::Reporting) return;
    // The callback captures nothing, so it does not need this instance to be alive when the answer
    // comes.
    ZaltroGM::ZalGm::Reporting->UpdateAbTestAttributes(id, group, [](bool success) {
        if (success) WipeLocalDataAndQuit();
    });
}

// Covers a text value and an integer value in one event.
void DebugOptions::SendStringAndIntParameter() {
    ZaltroAnalytics::ZalAnalyticsController::Report(
        "Test Event 1", std::nullopt, ZaltroAnalytics::Params({{"TestKey1", "TestValue1"}, {"TestKey2", 33}}));
}

void DebugOptions::SendOnlyStringParameter() {
    ZaltroAnalytics::ZalAnalyticsController::Report(
        "Test Event 2", std::nullopt, ZaltroAnalytics::Params({{"TestKey1", "TestValue1"}, {"TestKey2", "TestValue2"}}));
}

std::string DebugOptions::LeagueData() const { return DebugLeagueData(); }

// Same rule as Level: 0 until the stat store is up, which the reader can't tell from a stored 0.
int DebugOptions::League() const { return StatsReady() ? PlayerData::LeaderboardLeagueIndex() : 0; }
void DebugOptions::SetLeague(int value) {
    if (StatsReady()) PlayerData::SetLeaderboardLeagueIndex(value);
}
int DebugOptions::PositionInTheLeague() const { return StatsReady() ? PlayerData::LeaderboardPosition() : 0; }
void DebugOptions::SetPositionInTheLeague(int value) {
    if (StatsReady()) PlayerData::SetLeaderboardPosition(value);
}

// The build number settings go straight to the GM controller's static functions, without the stat
// store check used above.
bool DebugOptions::ForceCustomBuildNumberUsage() const { return ZaltroGM::ZalGmControllerBase::IsCustomBuildNumberUsageForced(); }
void DebugOptions::SetForceCustomBuildNumberUsage(bool value) {
    ZaltroGM::ZalGmControllerBase::SetIsCustomBuildNumberUsageForced(value);
}
float DebugOptions::CustomBuildNumber() const { return ZaltroGM::ZalGmControllerBase::CustomBuildNumber(); }
void DebugOptions::SetCustomBuildNumber(float value) { ZaltroGM::ZalGmControllerBase::SetCustomBuildNumber(value); }

// Each entry pairs a name with lambdas that call the matching method when the panel uses it, so
// the container holds no values of its own. Text entries get a getter alone and so can't be
// edited. The category given to Layout groups the entries.
std::shared_ptr<Engine::OptionContainer> DebugOptions::BuildContainer() {
    auto c = std::make_shared<Engine::OptionContainer>("DebugOptions");
    // The instance lives for the process and the container for one run, so capturing it is safe.
    auto& self = *this;
    c->AddAction("ClearPlayerPrefs", [&self] { self.ClearPlayerPrefs(); }, Layout("Device Options"));

    c->AddText("PlayerId", [&self] { return self.PlayerId(); }, Layout("GamePlay"));
    c->AddText("ConnectedServer", [&self] { return self.ConnectedServer(); }, Layout("GamePlay"));
    c->AddInt("Level", [&self] { return self.Level(); }, [&self](int v) { self.SetLevel(v); }, Layout("GamePlay"));

    // Sort values 4 to 7 follow the order of use: set the id and the group, then update or clear.
    // The other categories pass no sort.
    c->AddInt("ABTestId", [&self] { return self.AbTestId(); }, [&self](int v) { self.SetAbTestId(v); },
              Layout("AbTest", SortAttribute{4}));
    c->AddInt("ABTestGroup", [&self] { return self.AbTestGroup(); }, [&self](int v) { self.SetAbTestGroup(v); },
              Layout("AbTest", SortAttribute{5}));
    c->AddAction("Update AbTest", [&self] { self.UpdateAbTest(); }, Layout("AbTest", SortAttribute{6}));
    c->AddAction("Clear AbTest", [&self] { self.ClearAbTest(); }, Layout("AbTest", SortAttribute{7}));

    c->AddAction("SendStringAndIntParameter", [&self] { self.SendStringAndIntParameter(); }, Layout("AnalyticsTest"));
    c->AddAction("SendOnlyStringParameter", [&self] { self.SendOnlyStringParameter(); }, Layout("AnalyticsTest"));

    c->AddText("LeagueData", [&self] { return self.LeagueData(); }, Layout("Leaderboard"));
    c->AddInt("League", [&self] { return self.League(); }, [&self](int v) { self.SetLeague(v); }, Layout("Leaderboard"));
    c->AddInt("PositionInTheLeague", [&self] { return self.PositionInTheLeague(); },
              [&self](int v) { self.SetPositionInTheLeague(v); }, Layout("Leaderboard"));

    c->AddBool("ForceCustomBuildNumberUsage", [&self] { return self.ForceCustomBuildNumberUsage(); },
               [&self](bool v) { self.SetForceCustomBuildNumberUsage(v); }, Layout("Project Settings"));
    c->AddFloat("CustomBuildNumber", [&self] { return self.CustomBuildNumber(); },
                [&self](float v) { self.SetCustomBuildNumber(v); }, Layout("Project Settings"));
    return c;
}

} // namespace Game::Scripts::Helpers
