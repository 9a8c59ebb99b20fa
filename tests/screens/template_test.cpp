// The publisher's template screens, built from their templates in assets/ui/templates/, with the
// navigation managers and (where the GM client is involved) the reference GM service on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analytics/ZalAnalyticsController.h"
#include "gm/ZalGm.h"
#include "gm/ZalGmController.h"
#include "gm/ZalGmControllerBase.h"
#include "gm/ZalGmIDFAController.h"
#include "navigation/CommonContentTypes.h"
#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/PanelManager.h"
#include "navigation/PanelView.h"
#include "navigation/PopupManager.h"
#include "platform/app/Application.h"
#include "platform/core/Debug.h"
#include "platform/input/Input.h"
#include "platform/input/Screen.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/sdk/SdkCallLog.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/template/AdUiController.h"
#include "screens/template/CommonUiController.h"
#include "screens/template/IDFAAuthorizationOverlay.h"
#include "screens/template/TemplateComponents.h"
#include "screens/template/TemplateOverlays.h"
#include "screens/template/ZalButton.h"
#include "support/GmServiceFixture.h"
#include "support/TestWorld.h"
#include "scheduling/InternetConnectionController.h"
#include "util/ZalLog.h"

using namespace Game::ZaltroTemplates::UI::Common;
using ZaltroNavigation::CommonContentTypes;
using ZaltroNavigation::Nav;
using ZaltroNavigation::Models::OverlayParams;

namespace {

// Gives StartApp a concrete panel with no behaviour of its own, enough for PanelManager to open
// "LoadingPanel" and compare it by name.
struct PlainPanel : ZaltroNavigation::PanelView {};

// A permission system driven by the test: it records each prompt and answers when told.
struct ScriptedPermission : ZaltroGM::TrackingAuthorizationPlatform {
    // Stays NotDetermined until Answer changes it, so code that asks for the status while a prompt
    // is open still sees an undecided player.
    ZaltroGM::Models::IDFAAuthorizationStatus status = ZaltroGM::Models::IDFAAuthorizationStatus::NotDetermined;
    int prompts = 0;
    // Holds the caller's callback from RequestAuthorization until Answer. There is one slot: a
    // second request before an answer replaces the first callback, which then never runs, though
    // both requests are counted in prompts.
    std::function<void(ZaltroGM::Models::IDFAAuthorizationStatus)> pending;
    ZaltroGM::Models::IDFAAuthorizationStatus CurrentStatus() const override { return status; }
    void RequestAuthorization(std::function<void(ZaltroGM::Models::IDFAAuthorizationStatus)> answer) override {
        ++prompts;
        pending = std::move(answer);
    }
    // Plays the part of the player answering the system prompt. The status is stored before the
    // callback runs, so a callback that reads CurrentStatus already gets the new value.
    void Answer(ZaltroGM::Models::IDFAAuthorizationStatus s) {
        status = s;
        // The callback is moved into a local first, so it may call RequestAuthorization again and
        // fill pending without destroying the function that is running. If no request was made,
        // pending is empty and only the status changes.
        if (auto a = std::move(pending)) a(s);
    }
};
// Occupies the overlay manager under the name "Blocking", for the tests that need some other
// overlay to be on screen already.
struct BlockingOverlay : ZaltroNavigation::OverlayView {};

// The navigation managers with every template view defined, on one device (preferences that
// outlive a run) and, on request, the GM service.
class TemplateScreensTest : public ::testing::Test {
protected:
    // The component types are registered before StartApp runs, because StartApp builds its views
    // from templates that use them.
    TemplateScreensTest() : deviceDir(Engine::Testing::MakeScratchDir("template-device")) {
        Game::ZaltroTemplates::RegisterTemplateComponents();
    }
    // Goes from the users of the directory to the directory itself: first the world with its
    // preferences, then the server whose database file lies in deviceDir, and only then the files.
    ~TemplateScreensTest() override {
        StopApp();
        server.Reset();
        // With an error_code, remove_all reports a failure instead of throwing, which matters
        // inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(deviceDir, ec);
    }

    // Acts as one launch of the app: the previous world is dropped and a new one is built on the
    // same deviceDir, so only what was stored on the device carries over. A failed ASSERT in here
    // returns from StartApp alone; the calling test goes on.
    void StartApp() {
        StopApp();
        world = std::make_unique<Engine::Testing::TestWorld>(0.02);
        // The same directory is opened at each launch. This is what lets
        // DecisionsReportTheShowCountOfTheDevice count showings across several runs.
        Engine::PlayerPrefs::Open(deviceDir);
        // Each launch begins online, so a test that wants to be offline must set its own override
        // after StartApp, not before.
        Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        // This is the version that the server's minimum client version is compared with;
        // AnOldBuildGetsTheUpdatePopupOverTheLoadingPanelAndOkOpensTheStore sets 2.5 to make it
        // too old.
        Engine::Application::SetVersion("1.0");
        // Capturing starts before the managers and views are made, so that the check at the end of
        // StartApp also sees messages logged while they are built.
        logs = std::make_unique<Engine::LogCapture>();
        panels = world->Create("Panels")->AddComponent<ZaltroNavigation::PanelManager>();
        popups = world->Create("Popups")->AddComponent<ZaltroNavigation::PopupManager>();
        overlays = world->Create("Overlays")->AddComponent<ZaltroNavigation::OverlayManager>();
        auto* loading = world->Create("LoadingPanel");
        // The object is switched off before its view is added, so the panel starts hidden and
        // appears only when the manager opens it. The same is done for "Blocking" below.
        loading->SetActive(false);
        panels->AddDefinition("LoadingPanel", Engine::Ref<ZaltroNavigation::ContentBase>(loading->AddComponent<PlainPanel>()));
        auto* blocking = world->Create("Blocking");
        blocking->SetActive(false);
        overlays->AddDefinition("Blocking", Engine::Ref<ZaltroNavigation::ContentBase>(blocking->AddComponent<BlockingOverlay>()));
        const std::pair<ZaltroNavigation::ContentManagerBase*, const char*> views[] = {
            {popups, CommonContentTypes::UpdateRequiredPopup},  {overlays, CommonContentTypes::IDFAAuthorizationOverlay},
            {overlays, CommonContentTypes::NoInternetOverlay},  {overlays, CommonContentTypes::LoadingOverlay},
            {overlays, "AdsNotReadyOverlay"},                     {overlays, "ConsentOverlay"}};
        for (auto [manager, type] : views) {
            std::string file = type == std::string("ConsentOverlay") ? "ConsentOverlay" : type;
            // A null result means that the template gave no view. The type is streamed so that a
            // failure names the entry of the table at fault.
            ASSERT_NE(manager->AddDefinitionFromTemplate(type, "Ui/templates/" + file), nullptr) << type;
        }
        CommonUiController::Initialize();
        world->Step();
        // The streamed text is evaluated only when the assertion fails, and then at least one line
        // was captured, so back() has something to return.
        ASSERT_FALSE(logs->Contains("could NOT")) << logs->Lines().back().text;
    }
    // May be called at any time, also twice, since resetting an empty pointer does nothing.
    // Afterwards panels, popups and overlays still hold addresses from the destroyed world, so
    // they must not be used until StartApp has set them again.
    void StopApp() {
        logs.reset();
        world.reset();
    }

    // `settings`: the remote settings besides the overlay's description; by default no
    // authorization attempt right after initialization.
    void StartServer(double minClientVersion = 0,
                     const nlohmann::json& settings = {{"idfaAuthenticationOnInitialize", false}}) {
        // A caller that passes settings replaces the default object as a whole, so it must name
        // idfaAuthenticationOnInitialize itself if it cares about it. The store id and the
        // description are set for every test; the default minimum version of 0 lets the "1.0"
        // build in.
        server.Start(Engine::Testing::GmConfigBuilder()
                         .MinClientVersion(minClientVersion)
                         .GameSetting("appStoreId", "store-77")
                         .Settings(settings)
                         .Setting("idfaAuthorizationDesc", "Remote description"));
    }
    // Needs StartServer and StartApp first, because it takes the address from the server and steps
    // the world. It returns once the client is initialized, or fails after 10 seconds of world
    // time.
    void StartGm() {
        ZaltroGM::ZalGmHostSettings s;
        s.gameId = 1001;
        s.secretKey = "test-secret";
        s.baseUrl = server->BaseUrl();
        ZaltroGames::ZalGmController::CreateHost(s);
        ASSERT_TRUE(world->RunUntil([] { return ZaltroGM::ZalGmControllerBase::IsInitialized(); }, 10));
    }

    // The cast is unchecked and relies on StartApp having defined this content type from the
    // overlay's own template.
    IDFAAuthorizationOverlay* Idfa() {
        return static_cast<IDFAAuthorizationOverlay*>(overlays->GetOverlayView(CommonContentTypes::IDFAAuthorizationOverlay));
    }
    // Raises the controller's event directly, so a test can ask for the overlay without a server
    // or an initialized client. The path that begins in the client itself is covered by
    // TheGmClientsAuthorizationAttemptAtStartOpensThePrePermissionOverlay.
    void RequestAuthorizationOverlay(bool atStart = true, bool isInitial = true) {
        ZaltroGM::ZalGmIDFAController::IDFACustomUiAuthorizationInitiated.Raise(atStart, isInitial);
    }
    // Every "ATTCustomOverlay" report, as its parameters.
    void RecordReports() {
        // Only reports sent after this call are seen, so it has to come before the step that sends
        // them. Reports with other names are dropped, which lets the tests check the exact size of
        // the vector.
        ZaltroAnalytics::ZalAnalyticsController::ReportSent.Subscribe(
            [this](std::string name, std::optional<float>, ZaltroAnalytics::AnalyticsParameters p) {
                if (name == "ATTCustomOverlay") reports.push_back(p);
            });
    }
    void Settle() { world->RunFor(0.5); } // opening and closing animations are over

    ZaltroLog::ZalLog::DebugModeScope debugLog{true};
    // Must stay declared above server: members are initialized in the order of declaration, and
    // the server's database path is derived from this one.
    std::filesystem::path deviceDir;
    Engine::Testing::GmServiceFixture server{deviceDir / "gm.sqlite"};
    // Owns the objects of the running app. The three manager pointers below only borrow from it.
    std::unique_ptr<Engine::Testing::TestWorld> world;
    std::unique_ptr<Engine::LogCapture> logs;
    ZaltroNavigation::PanelManager* panels = nullptr;
    ZaltroNavigation::PopupManager* popups = nullptr;
    ZaltroNavigation::OverlayManager* overlays = nullptr;
    std::vector<ZaltroAnalytics::AnalyticsParameters> reports;
};

} // namespace

// Two requests arrive while "Blocking" is open. The first must neither replace it nor be lost, and
// the second only updates the flags of the opening that already waits.
TEST_F(TemplateScreensTest, PrePermissionOverlayWaitsForTheOverlayShowingNow) {
    StartApp();
    overlays->Open("Blocking");
    Settle();
    RequestAuthorizationOverlay(/*atStart=*/true, /*isInitial=*/false);
    world->Step();
    // Checked after a step, so a request that opened its overlay with a short delay would show
    // here too.
    EXPECT_TRUE(overlays->CompareActiveContentType("Blocking"));
    RequestAuthorizationOverlay(/*atStart=*/false, /*isInitial=*/true); // the latest flags win, one opening
    overlays->Close();
    Settle();
    ASSERT_TRUE(overlays->CompareActiveContentType(CommonContentTypes::IDFAAuthorizationOverlay));
    ASSERT_NE(Idfa()->Params(), nullptr);
    EXPECT_FALSE(Idfa()->Params()->OpenedAtStart);
    EXPECT_TRUE(Idfa()->Params()->IsInitial);
    // Two requests, one showing: the count follows the openings and not the requests.
    EXPECT_EQ(IDFAAuthorizationOverlay::TotalShowCount(), 1);
    // Texts from the remote defaults; both buttons live; the glow pulses.
    EXPECT_EQ(Idfa()->_headerText->text(), IDFAAuthorizationOverlay::HeaderDefault);
    EXPECT_EQ(Idfa()->_descriptionText->text(), IDFAAuthorizationOverlay::DescriptionDefault);
    EXPECT_TRUE(Idfa()->_allowButton->enabled());
    EXPECT_TRUE(Idfa()->IsGlowPulsing());
}

// Two runs with two showings each store a count of 4, so the showing in the third run is number 5.
// The server is up from the beginning, but no client talks to it before StartGm, which is why the
// report of the fifth showing has to wait.
TEST_F(TemplateScreensTest, DecisionsReportTheShowCountOfTheDevice) {
    StartServer();
    // Four earlier showings on this device (in earlier runs), each declined.
    for (int run = 0; run < 2; ++run) {
        StartApp();
        for (int i = 0; i < 2; ++i) {
            RequestAuthorizationOverlay();
            Settle();
            // Calls the handler directly; the later showing goes through _laterButton, so both
            // ways into the decision are used.
            Idfa()->LaterClicked();
            Settle();
        }
    }
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("attOverlayTotalShowCountKey"), 4);

    StartApp();
    // Subscribed before StartGm, because the held report goes out while StartGm is still stepping
    // the world.
    RecordReports();
    RequestAuthorizationOverlay(/*atStart=*/true, /*isInitial=*/false);
    Settle();
    Idfa()->_laterButton->Press();
    Settle();
    EXPECT_TRUE(reports.empty()) << "held until the GM client is initialized";
    // The overlay closes at once on "Later"; only its report waits for the client.
    EXPECT_EQ(overlays->ActiveOverlayView(), nullptr);
    StartGm();
    // An ASSERT, since the next lines read reports[0].
    ASSERT_EQ(reports.size(), 1u);
    // Comparing the dumped text also fixes the form of each value: the two flags are the words
    // "True" and "False", while the ids and the count are plain numbers.
    EXPECT_EQ(reports[0].dump(),
              R"({"AbTestId":12,"AbTestGroup":2,"Result":"Later","AtStart":"True","IsInitial":"False","Count":5})");
    EXPECT_TRUE(logs->Contains("ATTCustomOverlay event Reported!\nAbTestId: 12\nAbTestGroup: 2\nResult: Later\n"
                               "AtStart: True\nIsInitial: False\nShowCount: 5"));
    // The description was changed remotely; the next showing has it.
    RequestAuthorizationOverlay();
    Settle();
    EXPECT_EQ(Idfa()->_descriptionText->text(), "Remote description");
}

// The first showing is declined and gives report 1; the second is allowed and gives report 2 with
// Count 2. Only the second may reach the system prompt, and the overlay then stays until the
// prompt is answered.
TEST_F(TemplateScreensTest, AllowOnASecondShowingSendsOneReportAndOnePromptAndWaitsForTheAnswer) {
    StartServer();
    StartApp();
    auto permission = std::make_shared<ScriptedPermission>();
    ZaltroGM::ZalGmIDFAController::Initialize();
    // The scripted platform is in place before the client starts, so the prompts of this test end
    // up in its counter.
    ZaltroGM::ZalGmIDFAController::SetPlatform(permission);
    StartGm();
    RecordReports();
    RequestAuthorizationOverlay();
    Settle();
    Idfa()->LaterClicked();
    Settle();
    RequestAuthorizationOverlay();
    Settle();
    auto* idfa = Idfa();
    // Only the red, green and blue of this colour are used later; the alpha is pulsing and is
    // expected to end at exactly 1.
    Engine::Color initial = idfa->_glowImage->color();
    world->RunFor(0.3); // mid-pulse
    EXPECT_LT(idfa->_glowImage->color().a, 0.9f);
    idfa->_allowButton->Press();
    world->Step();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["Result"], "Allow");
    EXPECT_EQ(reports[1]["Count"], 2);
    EXPECT_EQ(permission->prompts, 1);
    // Decided: buttons off, glow back at full opacity and still, the overlay stays open.
    EXPECT_FALSE(idfa->_allowButton->enabled());
    EXPECT_FALSE(idfa->_laterButton->enabled());
    EXPECT_FALSE(idfa->IsGlowPulsing());
    EXPECT_EQ(idfa->_glowImage->color(), (Engine::Color{initial.r, initial.g, initial.b, 1}));
    // Nobody answers during these two seconds, so an overlay that closed by itself after a delay
    // would be caught here.
    world->RunFor(2);
    EXPECT_TRUE(overlays->CompareActiveContentType(CommonContentTypes::IDFAAuthorizationOverlay));
    // Whatever the answer, the overlay closes when it arrives.
    permission->Answer(ZaltroGM::Models::IDFAAuthorizationStatus::Denied);
    Settle();
    EXPECT_EQ(overlays->ActiveOverlayView(), nullptr);
    // Closing on the answer must add neither a second report nor a second prompt.
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(permission->prompts, 1);
}

// Nothing in this test raises the overlay's event itself: the request has to come from the client
// as it initializes with the two remote switches on.
TEST_F(TemplateScreensTest, TheGmClientsAuthorizationAttemptAtStartOpensThePrePermissionOverlay) {
    // The remote switches: attempt right after initialization, with the game's own overlay first.
    StartServer(0, {{"idfaAuthenticationOnInitialize", true}, {"idfaAuthorizationWithCustomUi", true}});
    StartApp();
    auto permission = std::make_shared<ScriptedPermission>();
    ZaltroGM::ZalGmIDFAController::Initialize();
    ZaltroGM::ZalGmIDFAController::SetPlatform(permission);
    StartGm();
    Settle();
    ASSERT_TRUE(overlays->CompareActiveContentType(CommonContentTypes::IDFAAuthorizationOverlay));
    // The flag is true because the attempt came from initialization and not from a later call.
    EXPECT_TRUE(Idfa()->Params()->OpenedAtStart);
    EXPECT_EQ(permission->prompts, 0) << "the system prompt waits for the player's choice";
    Idfa()->_allowButton->Press();
    // No step lies between the press and this check, so the prompt has to be requested within
    // Press itself. With the test above, both answers, Denied and Authorized, are seen to close
    // the overlay.
    EXPECT_EQ(permission->prompts, 1);
    permission->Answer(ZaltroGM::Models::IDFAAuthorizationStatus::Authorized);
    Settle();
    EXPECT_EQ(overlays->ActiveOverlayView(), nullptr);
}

// The build is "1.0" and the server asks for 2.5, so the update popup must appear. Panels and
// popups have separate managers, hence the loading panel stays active beneath it.
TEST_F(TemplateScreensTest, AnOldBuildGetsTheUpdatePopupOverTheLoadingPanelAndOkOpensTheStore) {
    StartServer(/*minClientVersion=*/2.5);
    StartApp();
    panels->Open("LoadingPanel");
    StartGm();
    world->RunFor(1);
    ASSERT_NE(popups->ActivePopupView(), nullptr);
    EXPECT_TRUE(popups->CompareActiveContentType(CommonContentTypes::UpdateRequiredPopup));
    EXPECT_TRUE(panels->CompareActiveContentType("LoadingPanel"));
    auto* popup = static_cast<UpdateRequiredPopup*>(popups->ActivePopupView());
    popup->_okButton->Press();
    // The end of the link is "id" followed by the appStoreId setting from StartServer: store-77
    // becomes idstore-77.
    EXPECT_EQ(Engine::Application::lastOpenedUrl(), "https://apps.apple.com/app/idstore-77");
    world->RunFor(1);
    EXPECT_TRUE(popups->CompareActiveContentType(CommonContentTypes::UpdateRequiredPopup)) << "it never closes";
}

// The test never closes the NoInternet overlay itself; only the returning connection may do so.
// The second half checks that the closed overlay no longer reacts to the network.
TEST_F(TemplateScreensTest, NoInternetOverlayClosesOnlyWhenTheConnectionReturns) {
    StartApp();
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::NotReachable);
    ZaltroUtils::InternetConnectionController::Initialize();
    // Gives the controller time to notice the override; the ASSERT below makes sure it did before
    // the overlay is opened.
    world->RunFor(1.5);
    ASSERT_FALSE(ZaltroUtils::InternetConnectionController::HasConnection());
    overlays->Open(CommonContentTypes::NoInternetOverlay);
    world->RunFor(5);
    EXPECT_TRUE(overlays->CompareActiveContentType(CommonContentTypes::NoInternetOverlay));
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    // The change is noticed with some delay and the closing takes time as well, so this waits for
    // the result for up to 3 seconds instead of checking at once.
    ASSERT_TRUE(world->RunUntil([this] { return overlays->ActiveOverlayView() == nullptr; }, 3));
    // Closed overlays do not listen: a later change of status reopens or closes nothing.
    overlays->Open(CommonContentTypes::LoadingOverlay);
    Settle();
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::NotReachable);
    // Long enough for the loss to be noticed, as in the first half. The connection then returns,
    // the very event that closed the earlier overlay, and LoadingOverlay must not be affected.
    world->RunFor(1.5);
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    world->RunFor(1.5);
    EXPECT_TRUE(overlays->CompareActiveContentType(CommonContentTypes::LoadingOverlay));
}

// The client is created by hand here because StartGm waits for initialization, which cannot finish
// while the network is off.
TEST_F(TemplateScreensTest, OfflineStartThenTheNetworkReturns) {
    StartServer();
    StartApp();
    // Has to follow StartApp, which sets the override to a reachable network.
    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::NotReachable);
    world->Create("Analytics")->AddComponent<ZaltroAnalytics::ZalAnalyticsController>();
    ZaltroGM::ZalGmHostSettings s;
    s.gameId = 1001;
    s.secretKey = "test-secret";
    s.baseUrl = server->BaseUrl();
    ZaltroGames::ZalGmController::CreateHost(s);
    world->RunFor(2);
    overlays->Open(CommonContentTypes::NoInternetOverlay);
    ZaltroAnalytics::ZalAnalyticsController::Report("HeldWhileOffline");
    world->RunFor(3);
    EXPECT_TRUE(overlays->CompareActiveContentType(CommonContentTypes::NoInternetOverlay));
    // Three seconds after the report, nothing may have reached the SDK, so the event is being held
    // and not sent into the void.
    EXPECT_TRUE(Engine::SdkCallLog::CallsOf("GameAnalytics").empty());

    Engine::Application::SetReachabilityOverride(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    ASSERT_TRUE(world->RunUntil([] { return ZaltroGM::ZalGm::IsInitialized(); }, 15)) << "the handshake runs";
    world->RunFor(0.5);
    EXPECT_EQ(overlays->ActiveOverlayView(), nullptr);
    std::vector<std::string> design;
    for (auto& c : Engine::SdkCallLog::CallsOf("GameAnalytics", "NewDesignEvent")) design.push_back(c.args["eventName"]);
    // The exact list checks three things: the held event is not lost, it is not sent twice, and it
    // comes after "FirstOpen", which the test did not report itself.
    EXPECT_EQ(design, (std::vector<std::string>{"FirstOpen", "HeldWhileOffline"}));
}

TEST_F(TemplateScreensTest, TappingALinkOfTheConsentTextOpensIt) {
    StartApp();
    // Without the opening animation the text is already at its final place when its glyph
    // rectangles are read two steps later.
    overlays->Open(std::make_shared<OverlayParams>("ConsentOverlay", false, true, /*animationEnabled=*/false));
    world->Step(2);
    auto* consent = static_cast<ConsentOverlay*>(overlays->ActiveOverlayView());
    ASSERT_NE(consent, nullptr);
    Engine::Text* text = consent->_linkText.Get();
    std::vector<std::pair<std::string, Engine::Vector2>> linkPoints;
    // Lies off the screen until a glyph outside the links is found.
    Engine::Vector2 plain{-1, -1};
    for (const auto& r : text->GlyphScreenRects()) {
        // The centre of the glyph: one at x = 10 with a width of 8 is probed at x = 14.
        Engine::Vector2 c{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
        std::string id = text->FindLinkAt(c);
        // Keeps the last glyph outside a link, and for each run of glyphs with the same link id
        // just the first one. Two links therefore give two points, however long their texts are.
        if (id.empty()) plain = c;
        else if (linkPoints.empty() || linkPoints.back().first != id) linkPoints.emplace_back(id, c);
    }
    ASSERT_EQ(linkPoints.size(), 2u);
    Engine::ScriptedPointer pointer;
    for (const auto& [id, point] : linkPoints) {
        pointer.PressAt(point);
        pointer.Release();
        world->Step();
        // The id of a link is the address it opens, so the two can be compared directly.
        EXPECT_EQ(Engine::Application::lastOpenedUrl(), id);
    }
    EXPECT_EQ(linkPoints[1].first, "https://example.com/privacy");
    pointer.PressAt(plain); // text outside the links opens nothing
    pointer.Release();
    world->Step();
    // The last opened address is still that of the second link, which shows that the press on
    // plain text opened nothing.
    EXPECT_EQ(Engine::Application::lastOpenedUrl(), linkPoints[1].first);
}

// The controller refuses while another overlay is active and says so by its return value and in
// the log; it does not wait for a free screen as the permission overlay does.
TEST_F(TemplateScreensTest, AdsNotReadyOverlayOpensOnlyOnAFreeScreen) {
    StartApp();
    Game::ZaltroTemplates::UI::Ad::AdUiController::Initialize();
    EXPECT_TRUE(Game::ZaltroTemplates::UI::Ad::AdUiController::IsInitialized());
    overlays->Open("Blocking");
    EXPECT_FALSE(Game::ZaltroTemplates::UI::Ad::AdUiController::ShowAdsNotReady());
    EXPECT_TRUE(logs->Contains("Can NOT open AdsNotReadyOverlay overlay because Blocking is ALREADY active!"));
    overlays->Close();
    // The closing animation has to finish before the screen counts as free.
    Settle();
    EXPECT_TRUE(Game::ZaltroTemplates::UI::Ad::AdUiController::ShowAdsNotReady());
    EXPECT_TRUE(overlays->CompareActiveContentType("AdsNotReadyOverlay"));
}

// --- ZalButton ---

namespace {
constexpr int Mouse = -1, Touch = 0;
// One gesture and the number of clicks it must cause. A path with a single point presses and
// releases in place, without a drag.
struct ButtonCase {
    const char* name;
    int pointerId;
    bool interactable;
    std::vector<Engine::Vector2> path; // press at the first point, move through the rest, release at the last
    int clicks;
};
} // namespace

TEST(ZalButtonTest, ClickFiresOnlyOnReleaseOverTheButtonAfterAPressOnIt) {
    Game::ZaltroTemplates::RegisterTemplateComponents();
    const Engine::Vector2 centre{Engine::Screen::width() * 0.5f, Engine::Screen::height() * 0.5f};
    // The button is 200 wide and centred, so it ends 100 from the centre; 300 to the right is well
    // outside.
    const Engine::Vector2 outside = centre + Engine::Vector2(300, 0);
    // The row that goes out and back in expects no click: leaving the button cancels the press for
    // good, and coming back does not restore it.
    const ButtonCase cases[] = {
        {"press and release on it", Mouse, true, {centre}, 1},
        {"touch: press and release on it", Touch, true, {centre}, 1},
        {"released outside", Mouse, true, {centre, outside}, 0},
        {"touch: lifted outside", Touch, true, {centre, outside}, 0},
        {"out and back in before release", Mouse, true, {centre, outside, centre}, 0},
        {"pressed outside, released on it", Mouse, true, {outside, centre}, 0},
        {"not interactable", Mouse, false, {centre}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so no scale or pressed state is carried from one gesture to
        // the next.
        Engine::Testing::TestWorld world(0.02);
        auto* canvas = world.Create("Canvas")->AddComponent<Engine::Canvas>();
        auto* go = world.Create("Button", canvas->transform());
        go->AddComponent<Engine::RectTransform>()->SetCentered({200, 100}, {0, 0});
        go->AddComponent<Engine::Image>();
        auto* button = go->AddComponent<ZalButton>();
        button->SetInteractable(c.interactable);
        int clicks = 0;
        button->onClick.Subscribe([&] { ++clicks; });
        Engine::ScriptedPointer pointer(c.pointerId);
        pointer.PressAt(c.path.front());
        world.RunFor(0.3);
        float pressedScale = go->transform()->localScale().x;
        // The button shrinks only if it is interactable and the press landed on it. "pressed
        // outside, released on it" therefore expects 1, as does the case that is not interactable.
        EXPECT_NEAR(pressedScale, c.interactable && c.path.front() == centre ? ZalButton::PressedScale : 1.0f, 1e-4);
        // Starts at 1 because the first point was used for the press.
        for (size_t i = 1; i < c.path.size(); ++i) {
            pointer.DragTo(c.path[i]);
            world.Step();
        }
        pointer.Release();
        world.Step();
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_FALSE(button->isPressed);
        world.RunFor(0.3);
        EXPECT_NEAR(go->transform()->localScale().x, 1.0f, 1e-4) << "the scale comes back";
        // The button counts clicks from its own press and release, so this extra notification must
        // not add one: a completed press stays at 1 and a cancelled one at 0.
        button->OnPointerClick(Engine::PointerEventData{}); // the engine's own click notification
        EXPECT_EQ(clicks, c.clicks);
    }
}
