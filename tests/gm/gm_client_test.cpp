// The GM client's pieces that need no server: answer checks, settings merge, remote settings and
// variables, identity and stored keys, the host's quality scaling and pause relay.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "GmTestSupport.h"
#include "gm/WaitUntilWithTimeout.h"
#include "gm/ZalGmHelper.h"
#include "gm/ZalGmLiveTune.h"
#include "gm/models/ZalGmGameSettings.h"
#include "gm/remote_settings/RemoteVariable.h"
#include "gm/remote_settings/ZalGmRemoteSettings.h"
#include "platform/input/Screen.h"
#include "platform/time/Time.h"
#include "scheduling/CoroutineController.h"
#include "util/DeviceUtility.h"

using namespace ZaltroGM;
using RemoteSettings::ZalGmRemoteSettings;

namespace {

// The predicate is taken by value so that it lives in the coroutine's own frame between resumes.
// The done pointer is written only after the wait ends, so the flag behind it must outlive the
// coroutine.
Engine::Routine WaitThenMark(std::function<bool()> predicate, bool* done) {
    std::shared_ptr<Engine::CustomYieldInstruction> wait = std::make_shared<WaitUntilWithTimeout>(5.0f, std::move(predicate));
    co_yield wait;
    *done = true;
}

// Each test begins with a freshly started app. Install stands in for a server by handing the
// provider an answer directly, so the tests that use it need no network and no handshake.
class GmClientTest : public GmTest::GmFixture {
protected:
    void SetUp() override { StartApp(); }

    // Installs `settingsText` as a successful handshake does.
    ZalGmRemoteSettings& Install(const std::string& settingsText) {
        // The cast is unchecked: it relies on the accessor really handing out a
        // ZalGmRemoteSettings here. With another provider type the calls below would be undefined
        // behaviour.
        auto& provider = static_cast<ZalGmRemoteSettings&>(ZalGm::RemoteSettings());
        // The settings travel as text inside the answer, not as a nested object, so the provider
        // parses them separately. This also lets a test pass text that is not an object.
        Engine::Json params = {{"ServerReturnCode", 0}, {"settings", settingsText}};
        provider.KelGmOnInitialized(params, ZalGm::GameSettings);
        return provider;
    }
};

} // namespace

TEST_F(GmClientTest, ServerResultAcceptsCodeZeroAsNumberOrText) {
    // A null logged means the row must leave the log empty. hasResult is independent of ok: code 5
    // is refused and its object still reaches the caller, while [0] is refused and leaves no
    // object.
    struct Case { const char* body; bool ok; const char* logged; bool hasResult; };
    // The logged code tells the failures apart: 5 is a readable nonzero code, 0 covers a value
    // that is present but not a number (busy, True), and -1 means no code was found, including
    // empty or unparsable text. The raw value is appended only when the key was there.
    const Case cases[] = {
        {R"({"ServerReturnCode":0,"x":1})", true, nullptr, true},
        {R"({"ServerReturnCode":"0"})", true, nullptr, true},
        {R"({"ServerReturnCode":5})", false, "Server Error! ServerReturnCode: 5 result[\"ServerReturnCode\"] = 5", true},
        {R"({"ServerReturnCode":"busy"})", false, "Server Error! ServerReturnCode: 0 result[\"ServerReturnCode\"] = busy", true},
        {R"({"ServerReturnCode":true})", false, "Server Error! ServerReturnCode: 0 result[\"ServerReturnCode\"] = True", true},
        {R"({"other":0})", false, "Server Error! ServerReturnCode: -1", true},
        {R"([0])", false, "Server Error! ServerReturnCode: -1", false},
        {"", false, "Server Error! ServerReturnCode: -1", false},
        {"<html>", false, "Server Error! ServerReturnCode: -1", false},
    };
    for (const Case& c : cases) {
        // The counts below belong to one row, so lines left by the row before must go first.
        logs->Clear();
        Engine::Json result;
        EXPECT_EQ(ZalGmHelper::GetServerResult(c.body, result), c.ok) << c.body;
        EXPECT_EQ(result.is_object(), c.hasResult) << c.body;
        if (c.logged) {
            // Together the two counts show that a refusal writes one helper line and nothing more,
            // even when the text cannot be parsed.
            EXPECT_EQ(LogCount(c.logged), 1) << c.body;
            EXPECT_EQ(LogCount("[ZalGmHelper] "), 1) << c.body;
        } else {
            EXPECT_TRUE(logs->Lines().empty()) << c.body;
        }
    }
}

TEST_F(GmClientTest, GameSettingsMergeKeepsLocalValuesTheServerLeavesOut) {
    // All three switches start as true, so a switch that the merge resets to false can be told
    // from one it leaves alone.
    ZalGmGameSettings local("com.local", /*legacy*/ true, /*subscription*/ true, /*persistent*/ true);
    local.minClientVersion = 1.5f;
    local.adjustGiftEvent = "gift";
    // The merge has a rule for each kind of value. Text is copied unless it is null, so empty text
    // does overwrite; an absent version keeps the local one; an absent switch counts as false and
    // overwrites a local true.
    local.CopyFrom(ZalGmGameSettings::FromJsonText(R"({"appStoreId":null,"adjustGiftEvent":"","trackProgress":true})"));
    EXPECT_EQ(local.AppStoreId(), "com.local");      // null: kept
    EXPECT_EQ(local.AdjustGiftEventToken(), "");     // empty text: copied
    EXPECT_FLOAT_EQ(local.MinClientVersion(), 1.5f); // absent version: kept
    EXPECT_TRUE(local.TrackProgress());
    EXPECT_FALSE(local.SubscriptionEnabled());       // absent switch: false
    EXPECT_FALSE(local.LegacyMarketingEnabled());
    EXPECT_TRUE(local.PersistentProgressEnabled);    // never touched

    // The second merge starts from the result of the first. It leaves out trackProgress, which the
    // first one had set to true, so that switch falls back to false: switches do not accumulate
    // over answers.
    local.CopyFrom(ZalGmGameSettings::FromJsonText(R"({"appStoreId":"srv","minClientVersion":2,"subscriptionEnabled":true})"));
    EXPECT_EQ(local.AppStoreId(), "srv");
    EXPECT_FLOAT_EQ(local.MinClientVersion(), 2.0f);
    EXPECT_TRUE(local.SubscriptionEnabled());
    EXPECT_FALSE(local.TrackProgress());
    // The count guards the set of serialised keys: adding or removing a setting changes it, and
    // this number has to follow.
    EXPECT_EQ(local.ToJson().size(), 15u); // the local-only switch is not serialised
    EXPECT_FALSE(local.ToJson().contains("PersistentProgressEnabled"));
}

TEST_F(GmClientTest, RemoteSettingsGettersConvertFromTheValuesText) {
    // The set mixes native values with texts that look like them, because the getters convert by
    // the text of a value: the number 5 and the text 7 both read as integers.
    auto& rs = Install(R"({"a":5,"b":"7","c":1.5,"d":true,"e":"true","f":1,"g":"2.25","n":null,)"
                       R"("list":[1,"2","x",3,2.5],"bad":["x"],"obj":{"k":1},"s":"text"})");
    EXPECT_TRUE(rs.IsRemoteSettingsReceived());
    EXPECT_EQ(rs.GetInt("a", -1), 5);
    EXPECT_EQ(rs.GetInt("b", -1), 7);
    EXPECT_EQ(rs.GetInt("c", -1), 0);  // present but not an integer: 0, not the default
    EXPECT_EQ(rs.GetInt("missing", -1), -1);
    EXPECT_TRUE(rs.GetBool("d"));
    EXPECT_TRUE(rs.GetBool("e"));
    // The default is true here, so the false result shows that an unreadable value yields false
    // and does not fall back to the default.
    EXPECT_FALSE(rs.GetBool("f", true)); // the number 1 is not a boolean text
    EXPECT_TRUE(rs.GetBool("missing", true));
    EXPECT_EQ(rs.GetString("d"), "True");
    EXPECT_EQ(rs.GetString("a"), "5");
    EXPECT_EQ(rs.GetString("c"), "1.5");
    EXPECT_EQ(rs.GetString("missing", "dflt"), "dflt");
    EXPECT_FLOAT_EQ(rs.GetFloat("c", -1), 1.5f);
    EXPECT_FLOAT_EQ(rs.GetFloat("g", -1), 2.25f);
    // As with GetInt, a value that is present but unreadable gives zero. The default of -1 is kept
    // for absent and null values.
    EXPECT_FLOAT_EQ(rs.GetFloat("s", -1), 0.0f);
    EXPECT_FLOAT_EQ(rs.GetFloat("n", -1), -1.0f); // a null value reads as absent
    EXPECT_TRUE(rs.HasKey("n"));
    EXPECT_FALSE(rs.HasKey("missing"));
    // Elements convert one by one and those that fail are dropped: 1, the text 2, 3 and 2.5
    // survive, x does not, so five elements become four.
    EXPECT_EQ(rs.GetArray<int>("list", {9}), (std::vector<int>{1, 2, 3, 2})); // 2.5 rounds to even
    // No element converts, so the caller's default comes back rather than an empty array.
    EXPECT_EQ(rs.GetArray<int>("bad", {9}), (std::vector<int>{9}));
    // As text every element converts, so all five are kept in their order, x included.
    EXPECT_EQ(rs.GetArray<std::string>("list"), (std::vector<std::string>{"1", "2", "x", "3", "2.5"}));
    logs->Clear();
    // The log is cleared first so that the count covers this one call on a value that is an
    // object, not a list.
    EXPECT_EQ(rs.GetArray<int>("obj", {4}), (std::vector<int>{4}));
    EXPECT_EQ(LogCount("Incoming object is NOT list!!!!"), 1);
    EXPECT_EQ(rs.GetObject("obj"), Engine::Json({{"k", 1}}));
    // A value of the wrong kind, here the number 5, gives the caller's default object.
    EXPECT_EQ(rs.GetObject("a", {{"z", 2}}), Engine::Json({{"z", 2}}));
}

TEST_F(GmClientTest, SettingsTextThatIsNotAnObjectInstallsAnEmptySet) {
    // The text is valid JSON but an array. The provider still counts as having received its
    // settings, so later reads give defaults as for any missing key, and the mistake is logged
    // once with the text.
    auto& rs = Install("[1,2,3]");
    EXPECT_TRUE(rs.IsRemoteSettingsReceived());
    EXPECT_FALSE(rs.HasKey("0"));
    EXPECT_EQ(rs.GetInt("a", 6), 6);
    EXPECT_EQ(LogCount("RemoteSettings is NOT a JSON object: [1,2,3]"), 1);
}

TEST_F(GmClientTest, ReadsBeforeAnySettingsGiveDefaultsAndAnError) {
    // No Install call comes before these reads, so the provider has no set at all.
    auto& rs = ZalGm::RemoteSettings();
    EXPECT_EQ(rs.GetInt("a", 3), 3);
    EXPECT_FALSE(rs.HasKey("a"));
    EXPECT_EQ(rs.GetArray<int>("a", {1}), (std::vector<int>{1}));
    // One error for each of the three reads above; HasKey reports it too, not only the value
    // getters.
    EXPECT_EQ(LogCount("KelRemoteSettings did NOT received!"), 3);
}

TEST_F(GmClientTest, RemoteVariablesFollowTheInstalledSet) {
    // These variables exist before the set arrives, so they start from their defaults and must be
    // updated by the installation itself. The one made last in this test covers the other order.
    RemoteSettings::RemoteBool absent("absentKey", true);
    RemoteSettings::RemoteBool yes("yesKey", true);
    RemoteSettings::RemoteInt number("num", 4);
    RemoteSettings::RemoteFloat ratio("ratio", 0.25f);
    RemoteSettings::RemoteString text("", "fixed"); // no key: keeps its default forever
    int updates = 0;
    // The subscription must be in place before Install, since the count below expects one
    // notification for the change from 4 to 12.
    number.ValueUpdated.Subscribe([&] { ++updates; });
    EXPECT_EQ(static_cast<int>(number), 4);
    EXPECT_EQ(std::string(ratio), "0.25");

    Install(R"({"yesKey":"yes","num":12,"ratio":1.5})");
    EXPECT_TRUE(absent); // missing key: keeps its value, logs
    EXPECT_FALSE(absent.IsUpdated());
    EXPECT_EQ(LogCount("Key: 'absentKey' does not exist in KelRemoteSettings."), 1);
    // The default was true, so false here means the unreadable text was applied as false. Default
    // still reports the original true, as the current value and the default are held apart.
    EXPECT_FALSE(yes); // "yes" is not a boolean text
    EXPECT_TRUE(yes.Default());
    EXPECT_EQ(static_cast<int>(number), 12);
    EXPECT_EQ(number.ToString(), "12");
    EXPECT_EQ(yes.ConvertToString(), "False");
    EXPECT_FLOAT_EQ(ratio, 1.5f);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(std::string(text), "fixed");

    // A variable made after the settings arrived picks them up at once.
    RemoteSettings::RemoteInt late("num", 0);
    EXPECT_EQ(static_cast<int>(late), 12);
    EXPECT_TRUE(late.IsUpdated());
}

TEST_F(GmClientTest, ProviderInitializesOneFixedStepAfterTheSetArrives) {
    auto& rs = ZalGm::RemoteSettings();
    std::vector<bool> initialized;
    // Both kinds of listener are registered before the set arrives, so both have to wait for the
    // delayed initialization.
    rs.Initialized.Subscribe([&](bool ok) { initialized.push_back(ok); });
    int deferred = 0;
    rs.DoAfterInitialized([&] { ++deferred; });
    Install(R"({"a":1})");
    // Receiving the set and being initialized are separate states: right after Install the values
    // are there, but the provider does not yet report itself initialized.
    EXPECT_FALSE(rs.IsInitialized());
    EXPECT_EQ(deferred, 0);
    // Taken before any frame runs. The check below accepts 0.04 give or take 0.021 seconds, so
    // roughly 0.019 to 0.061, which leaves room for the frame that precedes the fixed step.
    double installedAt = Engine::Time::timeAsDouble();
    ASSERT_TRUE(RunUntil([&] { return rs.IsInitialized(); }, 0.2));
    // One fixed step of game time, counted from the frame after the set arrived.
    EXPECT_NEAR(Engine::Time::timeAsDouble() - installedAt, 0.04, 0.021);
    EXPECT_EQ(initialized, (std::vector<bool>{true}));
    EXPECT_EQ(deferred, 1);
    rs.DoAfterInitialized([&] { ++deferred; }); // now: synchronous
    EXPECT_EQ(deferred, 2);
}

TEST_F(GmClientTest, IdentityIsFixedAtTheFirstStart) {
    {
        ZalGmConfig first(1001, "k");
        EXPECT_TRUE(first.IsFirstSession);
        // The default of -1 shows that the key was really written: the first construction stores
        // 0, and this is what makes the later one a non-first session.
        EXPECT_EQ(Engine::PlayerPrefs::GetInt("gmIsFirstTime", -1), 0);
        EXPECT_EQ(Engine::PlayerPrefs::GetString("gmInitialLaunchTime"),
                  ZaltroUtils::DateTime::UtcNow().ToLongDateStringEnGb());
        EXPECT_EQ(first.UserAge(), 0);
        EXPECT_EQ(first.DeviceId, Engine::Application::deviceUniqueIdentifier());
        EXPECT_EQ(first.Environment(), 3);
        EXPECT_EQ(first.PlatformId(), 0);
        EXPECT_EQ(first.PushToken(), std::nullopt);
        EXPECT_EQ(first.AdvertisingId(), std::nullopt);
    }
    // A stored device id is never replaced; the first launch ten days ago gives an age of 10.
    Engine::PlayerPrefs::SetString("gmDeviceId", "stored-device");
    // The stored launch time is a date text without a time of day, so the age is checked in whole
    // days: ten days of ticks back gives 10.
    auto tenDaysAgo = ZaltroUtils::DateTime::UtcNow() - ZaltroUtils::TimeSpan(10 * ZaltroUtils::TimeSpan::TicksPerDay);
    Engine::PlayerPrefs::SetString("gmInitialLaunchTime", tenDaysAgo.ToLongDateStringEnGb());
    ZalGmConfig second(1001, "k");
    EXPECT_FALSE(second.IsFirstSession);
    EXPECT_EQ(second.DeviceId, "stored-device");
    EXPECT_EQ(second.UserAge(), 10);
    // Flags are 1/0 integers; an unreadable date reads as now.
    second.SetIsPushTokenSent(true);
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("gmIsPushTokenSent"), 1);
    // A nonzero value is not enough for true: 2 reads as false.
    Engine::PlayerPrefs::SetInt("gmAdvertisingIdUpdated", 2);
    EXPECT_FALSE(second.IsAdvertisingIdUpdated());
    // With the launch date read as now, the difference is zero days, so the age becomes 0 instead
    // of failing.
    Engine::PlayerPrefs::SetString("gmInitialLaunchTime", "yesterday-ish");
    EXPECT_EQ(second.UserAge(), 0);
    // The platform id follows the current platform at each call, so the same config object answers
    // 2 and then 1.
    Engine::Application::SetPlatformOverride(Engine::RuntimePlatform::Android);
    EXPECT_EQ(second.PlatformId(), 2);
    Engine::Application::SetPlatformOverride(Engine::RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(second.PlatformId(), 1);
}

TEST_F(GmClientTest, AGivenDeviceIdReplacesTheMachinesAndStaysWithTheInstall) {
    // "--device-id" reaches the client as the run's given id; a stored id gives way to it.
    Engine::PlayerPrefs::SetString("gmDeviceId", "stored-device");
    // The given id has to be set before the config is made, because the config settles its device
    // id on construction.
    ZaltroUtils::DeviceUtility::SetGivenDeviceId("qa-install-7");
    {
        ZalGmConfig given(1001, "k");
        EXPECT_EQ(given.DeviceId, "qa-install-7");
        EXPECT_EQ(ZaltroUtils::DeviceUtility::GetDeviceUniqueId(), "qa-install-7");
    }
    // The given id was written over the stored one, which is why it survives when the option is
    // gone.
    EXPECT_EQ(Engine::PlayerPrefs::GetString("gmDeviceId"), "qa-install-7");
    // Without the option the install keeps the id it was given.
    ZaltroUtils::DeviceUtility::SetGivenDeviceId(std::nullopt);
    ZalGmConfig later(1001, "k");
    EXPECT_EQ(later.DeviceId, "qa-install-7");
    // The utility returns to the machine's id while the config keeps the stored one, so the two
    // can differ from here on.
    EXPECT_EQ(ZaltroUtils::DeviceUtility::GetDeviceUniqueId(), Engine::Application::deviceUniqueIdentifier());
}

TEST_F(GmClientTest, QualitySettingScalesTheInitialResolution) {
    auto* host = CreateHost("http://127.0.0.1:1");
    Engine::Screen::SetResolution(1080, 2340);
    // This capture is the base of all later scaling and must follow SetResolution, or the expected
    // sizes would not be derived from 1080 by 2340.
    ZalGm::LiveTune->CaptureInitialResolution();
    std::vector<std::pair<int, int>> changed;
    ZalGmControllerBase::ResolutionChanged.Subscribe([&](int w, int h) { changed.emplace_back(w, h); });
    struct Case { int q, w, h; };
    // The sizes fit a factor of 0.5 + (q - 1) / 18: quality 5 gives 0.7222, so 1080 becomes 780
    // and 2340 becomes 1690. Quality 1 follows 5 on purpose: 540 is half of 1080, not of 780, so
    // the scale applies to the captured size and not the current one.
    for (Case c : {Case{5, 780, 1690}, Case{1, 540, 1170}, Case{8, 960, 2080}, Case{10, 1080, 2340}}) {
        changed.clear();
        ZalGm::LiveTune->QualitySettingsApplied.Raise(c.q);
        EXPECT_EQ(Engine::Screen::width(), c.w) << c.q;
        EXPECT_EQ(Engine::Screen::height(), c.h) << c.q;
        // Full quality restores the captured size without raising the event, even though the
        // screen was at 960 by 2080 just before.
        if (c.q == 10)
            EXPECT_TRUE(changed.empty());
        else
            EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{c.w, c.h}})) << c.q;
    }
    EXPECT_EQ(LogCount("QualitySetting: 5Multiplier: 0.7222222"), 1);
    // Gone with its object: no longer listening.
    Engine::DestroyImmediate(host->gameObject());
    EXPECT_FALSE(ZalGm::LiveTune->QualitySettingsApplied.HasSubscribers());
}

TEST_F(GmClientTest, PauseAndFocusAreRelayedAfterTheFirstFixedInterval) {
    StartApp(0.01); // a frame shorter than the fixed step
    CreateHost("http://127.0.0.1:1");
    std::vector<std::string> events;
    ZalGmControllerBase::PauseStateChanged.Subscribe([&](bool p) { events.push_back(p ? "pause" : "resume"); });
    ZalGmControllerBase::FocusStateChanged.Subscribe([&](bool f) { events.push_back(f ? "focus" : "blur"); });
    ZalGmControllerBase::ApplicationQuit.Subscribe([&] { events.push_back("quit"); });
    // One frame of 0.01 seconds lets Start run but stays within the first fixed interval, so the
    // events sent next fall in the window where the host still holds them back.
    world->Step(); // Start has run: the identity exists
    ASSERT_NE(ZalGm::Config(), nullptr);
    world->runtime().SendPause(true);
    world->runtime().SendFocus(false);
    EXPECT_TRUE(events.empty());
    // The suppressed pause has no side effects either: the last active date is not stored.
    EXPECT_FALSE(Engine::PlayerPrefs::HasKey("gmLastActiveAt"));
    EXPECT_EQ(LogCount("On first frame. Will not fire Pause event."), 1);

    // Two more frames bring the total to 0.03 seconds, after which the relay is open. The events
    // dropped earlier are not replayed, so the list holds just the three sent now.
    world->Step(2);
    world->runtime().SendPause(true);
    world->runtime().SendFocus(true);
    world->runtime().SendQuit();
    EXPECT_EQ(events, (std::vector<std::string>{"pause", "focus", "quit"}));
    EXPECT_EQ(Engine::PlayerPrefs::GetString("gmLastActiveAt"), ZaltroUtils::DateTime::UtcNow().ToLongDateStringEnGb());
}

TEST_F(GmClientTest, HostSettingsComeFromTheConfigurationFile) {
    auto file = world->dataDir() / "gm-config.json";
    {
        std::ofstream out(file);
        // The base address ends in a slash on purpose: loading strips it, so that paths can be
        // appended without doubling the slash.
        out << R"({"gameId": 1001, "secretKey": "abc", "baseUrl": "http://example.test:81/",
                  "gameSettings": {"appStoreId": "id1", "persistentProgressEnabled": true}})";
    }
    std::string error;
    auto s = ZalGmHostSettings::Load(file, "", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->gameId, 1001);
    EXPECT_EQ(s->secretKey, "abc");
    EXPECT_EQ(s->baseUrl, "http://example.test:81");
    EXPECT_EQ(s->gameSettings.AppStoreId, "id1");
    EXPECT_TRUE(s->gameSettings.PersistentProgressEnabled);
    // A nonempty second argument wins over the address in the file; the empty one above leaves the
    // file's value in force.
    EXPECT_EQ(ZalGmHostSettings::Load(file, "http://127.0.0.1:9", &error)->baseUrl, "http://127.0.0.1:9");
    {
        // Opening the stream again truncates the file, so only the secret key is left and the
        // required gameId is missing.
        std::ofstream out(file);
        out << R"({"secretKey": "abc"})";
    }
    EXPECT_FALSE(ZalGmHostSettings::Load(file, "", &error));
    // The error names the missing key, so a faulty configuration can be traced from the message
    // alone.
    EXPECT_NE(error.find("gameId"), std::string::npos);
}

TEST_F(GmClientTest, TheGamesConfigurationMakesTheHost) {
    // This reads the configuration from the game's own assets, not a made-up one, so a broken or
    // missing entry there fails the test.
    const auto file = std::filesystem::path(GR_SOURCE_ASSETS_DIR) / "gm" / "gm-config.json";
    std::string error;
    auto* host = ZaltroGames::ZalGmController::CreateHostFromConfig(file, "http://127.0.0.1:9/", &error);
    ASSERT_NE(host, nullptr) << error;
    // A host with game id 0 does not start its handshake, so the game's configuration has to carry
    // another value.
    EXPECT_NE(host->gameId(), 0);
    EXPECT_EQ(ZalGm::ZalGmTrackerUrl, "http://127.0.0.1:9");
    // An unreadable path yields no host and a reason in error, not a host with default settings.
    EXPECT_EQ(ZaltroGames::ZalGmController::CreateHostFromConfig(world->dataDir() / "none.json", "", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(GmClientTest, WaitUntilWithTimeoutEndsOnThePredicateOrFiveSecondsOfGameTime) {
    bool timedOut = false, early = false, paused = false;
    bool flag = false;
    // This predicate cannot come true, so only the timeout can set timedOut. The second routine
    // has the same timeout but ends through its flag.
    ZaltroCoroutine::CoroutineController::StartCoroutine(WaitThenMark([] { return false; }, &timedOut), "a");
    ZaltroCoroutine::CoroutineController::StartCoroutine(WaitThenMark([&] { return flag; }, &early), "b");
    world->RunFor(1);
    flag = true;
    world->Step(2);
    EXPECT_TRUE(early);
    // With the first second and two frames this comes to just over 4.8 seconds, still short of the
    // limit; the next 0.3 carry it past 5.
    world->RunFor(3.8);
    EXPECT_FALSE(timedOut);
    world->RunFor(0.3);
    EXPECT_TRUE(timedOut);
    // At time scale 0 only the predicate ends the wait.
    Engine::Time::SetTimeScale(0);
    ZaltroCoroutine::CoroutineController::StartCoroutine(WaitThenMark([] { return false; }, &paused), "c");
    // Twenty seconds are four times the timeout, but game time stands still at scale 0, so the
    // wait goes on.
    world->RunFor(20);
    EXPECT_FALSE(paused);
}

TEST_F(GmClientTest, StorePageOpensWithTheStoreId) {
    // Making the client installs these settings as the ones the static OpenStorePage reads.
    ZalGm client(ZalGmGameSettings("com.zaltro.game", false, false, false));
    ZalGm::OpenStorePage();
    EXPECT_EQ(Engine::Application::lastOpenedUrl(), "https://apps.apple.com/app/idcom.zaltro.game");
    Engine::Application::SetPlatformOverride(Engine::RuntimePlatform::Android);
    // The ampersand and equals sign must come out as %26 and %3D; left as they are, x would become
    // a second parameter of the address.
    ZalGm::GameSettings = ZalGmGameSettings("com.zaltro.game&x=1", false, false, false);
    ZalGm::OpenStorePage();
    // The id is one query value: it cannot add parameters.
    EXPECT_EQ(Engine::Application::lastOpenedUrl(), "https://play.google.com/store/apps/details?id=com.zaltro.game%26x%3D1");
}
