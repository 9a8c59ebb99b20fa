/*
 * Checks the game's start-up from the command line inward, at three depths. The parser is called
 * directly on argument lists; a GameApp is built inside the test process, with probe steps that
 * look at the engine while it starts and runs; and the real binary is launched to check exit
 * codes, output streams and files on disk. Runs get a scratch data directory, and the in-process
 * ones a fixed time step, so frame counts are exact. A last test registers the game's components
 * and walks the first scene's JSON to see that each type it names is registered.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "GameApp.h"
#include "Options.h"
#include "platform/app/Application.h"
#include "platform/app/Random.h"
#include "platform/core/GameObject.h"
#include "platform/json/Json.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/resources/ComponentRegistry.h"
#include "game/GameComponents.h"
#include "game/autoplay/AutoplayBot.h"
#include "game/GameplayComponents.h"
#include "screens/gameover/EndLevelComponents.h"
#include "screens/gameover/GameOverAutoplay.h"
#include "screens/hud/HudComponents.h"
#include "screens/template/TemplateComponents.h"
#include "screens/tutorials/TutorialComponents.h"
#include "support/ProcessRun.h"
#include "support/TestWorld.h"
#include "util/DeviceUtility.h"

using namespace GateRunner;
using Engine::Testing::MakeScratchDir;

namespace {

// Owns a temporary directory for as long as the object lives. Declare it before whatever uses the
// directory, so that it is destroyed, and the directory removed, last.
struct Scratch {
    std::filesystem::path dir = MakeScratchDir("gr-app-test");
    ~Scratch() {
        // The error_code overload reports a failed removal instead of throwing; an exception
        // leaving a destructor would end the whole test process.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Runs the real gaterunner binary with `args`; `env` entries are added to its environment.
RunResult RunGaterunner(const std::vector<std::string>& args, const Engine::Testing::ProcessEnv& env = {}) {
    // The streams are kept apart because tests count the lines on stderr while requiring stdout to
    // be empty, or parse stdout as JSON.
    auto run = Engine::Testing::RunProcess(GR_GATERUNNER_BIN, args, env, Engine::Testing::ProcessStreams::Separate);
    return {run.exitCode, run.output, run.errors};
}

// Counts newline characters, so an unfinished last line does not count: "a\nb" gives 1 and "a"
// gives 0. A test that expects 1 therefore also requires the message to end with a newline.
int Lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// Reports to counters owned by the test, which can still be read after the run. Both pointers
// start null and are dereferenced without a check, so a step has to set them right after
// AddComponent, before a frame or a quit can reach the component.
struct QuitProbe : Engine::Component {
    int* updates = nullptr;
    int* quits = nullptr;
    int quitAfter = 0;
    void Update() override {
        // The count goes up before the comparison, so quitAfter = 4 asks for the quit during the
        // fourth update. Zero means the probe never asks.
        ++*updates;
        if (quitAfter && *updates == quitAfter) Engine::Application::Quit();
    }
    void OnApplicationQuit() override { ++*quits; }
};

class GameAppTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Debug::SetStderrEnabled(false); }

    // Takes the arguments without the program name and adds it in front, with the scratch data
    // directory at the end. An exit code of -1 means the parser wants the game to run. The check
    // is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    Options OptionsFor(std::vector<std::string> args) {
        args.insert(args.begin(), "gaterunner");
        args.push_back("--data-dir");
        args.push_back(data.dir.string());
        auto r = ParseOptions(args);
        EXPECT_EQ(r.exitCode, -1) << r.message;
        return r.options;
    }
    // gtest builds a new fixture for each test, so tests do not share a directory, but several
    // apps within one test do. It outlives the apps, which are locals of the test body.
    Scratch data;
};

} // namespace

TEST(OptionsTest, EveryOptionIsParsedAndStored) {
    // Mixes the two spellings, "--name value" and "--name=value", so both are covered in a single
    // parse.
    auto r = ParseOptions({"gaterunner", "--headless", "--size", "720x1280", "--data-dir=/tmp/x", "--gm-url",
                           "https://gm.example.com/api", "--fixed-dt", "0.02", "--frames", "10", "--seconds=2.5",
                           "--autoplay", "--seed", "18446744073709551615", "--screenshot", "shot.png", "--debug-log",
                           "--offline", "--dump-prefs", "--demo", "--device-id", "qa-Phone_2:b.7", "--autoplay-skill", "0.25"});
    ASSERT_EQ(r.exitCode, -1) << r.message;
    const Options& o = r.options;
    EXPECT_TRUE(o.headless);
    EXPECT_FALSE(o.offscreen);
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 1280);
    EXPECT_EQ(o.dataDir, "/tmp/x");
    EXPECT_EQ(o.gmUrl, "https://gm.example.com/api");
    EXPECT_EQ(o.fixedDt, 0.02);
    EXPECT_EQ(o.frames, 10);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_TRUE(o.autoplay);
    // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit value; parsing the seed as a
    // signed number or through a double would not give it back.
    EXPECT_EQ(o.seed, UINT64_MAX);
    EXPECT_EQ(o.screenshot, std::filesystem::path("shot.png"));
    EXPECT_TRUE(o.debugLog && o.offline && o.dumpPrefs && o.demo);
    EXPECT_EQ(o.deviceId, "qa-Phone_2:b.7");
    EXPECT_EQ(o.autoplaySkill, 0.25);
    // The value 0 counts as given: the bot is switched on by the option being there, not by the
    // skill being above zero.
    EXPECT_TRUE(ParseOptions({"gaterunner", "--autoplay-skill=0"}).options.autoplay) << "a skill implies the bot";

    auto d = ParseOptions({"gaterunner"});
    EXPECT_EQ(d.exitCode, -1);
    EXPECT_EQ(d.options.width, 540);
    EXPECT_EQ(d.options.height, 960);
    EXPECT_EQ(d.options.gmUrl, "http://127.0.0.1:8787");
    // These five have no default value: each tests false until its option is given.
    EXPECT_FALSE(d.options.fixedDt || d.options.frames || d.options.seconds || d.options.seed || d.options.deviceId);
    EXPECT_EQ(d.options.dataDir, DefaultDataDir());
}

TEST(OptionsTest, BadCommandLinesGiveExitTwoAndAOneLineReason) {
    // `mentions` is the text the message has to contain, so the player can tell which argument was
    // refused. For two options that exclude each other it is the later one.
    struct Case { std::vector<std::string> args; const char* mentions; };
    // The numeric rows include text that common number parsers accept, such as "nan" and "inf". A
    // range test written as "below 0 or above 1" lets nan through, since both comparisons are
    // false for it.
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"-h"}, "-h"},
        {{"stray"}, "stray"},
        {{"--frames"}, "--frames"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "ten"}, "--frames"},
        {{"--frames", "-3"}, "--frames"},
        {{"--fixed-dt", "0"}, "--fixed-dt"},
        {{"--fixed-dt", "nan"}, "--fixed-dt"},
        {{"--seconds", "inf"}, "--seconds"},
        {{"--size", "540"}, "--size"},
        {{"--size", "0x960"}, "--size"},
        {{"--size", "540x960x2"}, "--size"},
        {{"--seed", "-1"}, "--seed"},
        {{"--gm-url", "ftp://x"}, "--gm-url"},
        {{"--headless=yes"}, "--headless"},
        {{"--headless", "--offscreen"}, "--offscreen"},
        {{"--autoplay-skill", "1.5"}, "--autoplay-skill"},
        {{"--autoplay-skill", "-0.1"}, "--autoplay-skill"},
        {{"--autoplay-skill", "nan"}, "--autoplay-skill"},
        {{"--autoplay-skill", "high"}, "--autoplay-skill"},
        {{"--device-id", ""}, "--device-id"},
        {{"--device-id", "two words"}, "--device-id"},
        {{"--device-id", "../../etc"}, "--device-id"},
        {{"--device-id", "id'; drop"}, "--device-id"},
        {{"--device-id", std::string(129, 'a')}, "--device-id"},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = {"gaterunner"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = ParseOptions(args);
        EXPECT_EQ(r.exitCode, 2) << c.mentions;
        EXPECT_NE(r.message.find(c.mentions), std::string::npos) << r.message;
        // The message itself carries no newline; the process tests below count exactly one on
        // stderr.
        EXPECT_EQ(r.message.find('\n'), std::string::npos) << r.message;
    }
}

TEST(OptionsTest, DefaultDataDirFollowsXdg) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied because the pointer from getenv may no longer be valid once setenv changes the
    // variable. Afterwards oldXdg is only tested for null, which tells an unset variable from an
    // empty one when the environment is put back.
    std::string saved = oldXdg ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(DefaultDataDir(), "/srv/data/gaterunner");
    ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
    // The XDG rules say a relative path is to be ignored, so the result falls back to the place
    // under .local/share, still ending in the game's own folder name.
    EXPECT_EQ(DefaultDataDir().filename(), "gaterunner");
    EXPECT_NE(DefaultDataDir().string().find(".local/share"), std::string::npos);
    if (oldXdg) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
}

TEST_F(GameAppTest, StartupStepsRunInOrderWithEverythingReadyAndQuitTakesTheNormalPath) {
    // Declared before the app, so they are destroyed after it: the steps and the probe hold
    // references and pointers to them.
    int updates = 0, quits = 0;
    std::vector<std::string> trace;
    GameApp app(OptionsFor({"--headless", "--fixed-dt", "0.02", "--frames", "10"}));
    // Added first but with order 10, so it runs after "services" with order -5. The trace checked
    // below shows that the order number decides, not the order of the calls.
    app.AddStep("scene", [&](const Options& o) {
        trace.push_back("scene");
        EXPECT_TRUE(Engine::PlayerPrefs::IsOpen());
        EXPECT_TRUE(Engine::ProtectedPrefs::IsOpen());
        EXPECT_EQ(Engine::Application::persistentDataPath(), o.dataDir);
        // Steps run before the first frame, which is why the probe created here sees all ten
        // updates.
        EXPECT_EQ(Engine::Time::frameCount(), 0);
        auto* p = Engine::CreateGameObject("Probe")->AddComponent<QuitProbe>();
        p->updates = &updates;
        p->quits = &quits;
    }, 10);
    app.AddStep("services", [&](const Options&) { trace.push_back("services"); }, -5);

    std::string error;
    ASSERT_TRUE(app.Start(&error)) << error;
    EXPECT_EQ(trace, (std::vector<std::string>{"services", "scene"}));
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.framesRun(), 10);
    EXPECT_EQ(updates, 10);
    EXPECT_EQ(quits, 1) << "every component hears of the quit";
}

TEST_F(GameAppTest, SecondsCountClockTimeAndApplicationQuitStopsEarly) {
    {
        // At 0.05 seconds a frame, one second of clock time is 1 / 0.05 = 20 frames, however long
        // they take in real time. The block destroys this app before the next one is built.
        GameApp app(OptionsFor({"--headless", "--fixed-dt", "0.05", "--seconds", "1"}));
        std::string error;
        ASSERT_TRUE(app.Start(&error)) << error;
        EXPECT_EQ(app.Run(), 0);
        EXPECT_EQ(app.framesRun(), 20);
    }
    int updates = 0, quits = 0;
    // The limit of 100 frames is far beyond the probe's quit in its fourth update, so a count of 4
    // can only come from the quit. The frame in which it was asked for is counted too.
    GameApp app(OptionsFor({"--headless", "--fixed-dt", "0.02", "--frames", "100"}));
    app.AddStep("quitter", [&](const Options&) {
        auto* p = Engine::CreateGameObject("Probe")->AddComponent<QuitProbe>();
        p->updates = &updates;
        p->quits = &quits;
        p->quitAfter = 4;
    });
    std::string error;
    ASSERT_TRUE(app.Start(&error)) << error;
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.framesRun(), 4);
    EXPECT_EQ(quits, 1);
}

// A step that fails ends the start with its reason: later steps never run and what the earlier
// steps made hears the quit, as on a normal quit.
TEST_F(GameAppTest, AFailingStepStopsTheStartWithItsReasonThroughTheQuitPath) {
    std::string error;
    {
        int updates = 0, quits = 0;
        bool laterRan = false;
        GameApp app(OptionsFor({"--headless", "--fixed-dt", "0.02", "--frames", "10"}));
        app.AddStep("probe", [&](const Options&) {
            auto* p = Engine::CreateGameObject("Probe")->AddComponent<QuitProbe>();
            p->updates = &updates;
            p->quits = &quits;
        });
        // A step that returns bool and takes a string can fail the start; the void steps around it
        // have no way to. The probe was added with the default order and has already run by now.
        app.AddStep("scene", [](const Options&, std::string* why) {
            *why = "first scene 'Main' could not be loaded";
            return false;
        }, 1);
        app.AddStep("later", [&](const Options&) { laterRan = true; }, 2);
        EXPECT_FALSE(app.Start(&error));
        EXPECT_EQ(error, "first scene 'Main' could not be loaded");
        EXPECT_FALSE(laterRan);
        // Run is not called here and the app still exists, so this quit was sent by Start itself.
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(updates, 0) << "no frame runs";
    }
    // `error` still holds the reason from the block above. This step leaves its string untouched,
    // so Start has to replace the old text with one naming the step.
    GameApp silent(OptionsFor({"--headless", "--fixed-dt", "0.02"}));
    silent.AddStep("assets", [](const Options&, std::string*) { return false; });
    EXPECT_FALSE(silent.Start(&error));
    EXPECT_EQ(error, "start-up step 'assets' failed") << "a step without a reason is named";
}

TEST_F(GameAppTest, SeedOfflineAndDebugLogReachTheEngine) {
    // One list for each of two runs with the same seed in the same process. They match only if
    // starting an app restarts the random sequence instead of carrying on from the previous run.
    std::vector<int> draws[2];
    for (auto& d : draws) {
        GameApp app(OptionsFor({"--headless", "--fixed-dt", "0.02", "--frames", "1", "--seed", "99", "--offline",
                                "--debug-log", "--gm-url", "http://127.0.0.1:9"}));
        app.AddStep("draw", [&d](const Options& options) {
            EXPECT_EQ(Engine::Application::internetReachability(), Engine::NetworkReachability::NotReachable);
            EXPECT_TRUE(Engine::Application::debugLogRequested());
            EXPECT_EQ(options.gmUrl, "http://127.0.0.1:9") << "the GM host step reads it from the options";
            for (int i = 0; i < 8; ++i) d.push_back(Engine::Random::Range(100, 200));
        });
        std::string error;
        ASSERT_TRUE(app.Start(&error)) << error;
        app.Run();
    }
    EXPECT_EQ(draws[0], draws[1]);
    // Each app is destroyed at the end of its loop pass, so by now the flag set by --debug-log
    // must have been cleared.
    EXPECT_FALSE(Engine::Application::debugLogRequested()) << "ends with the run";
}

TEST_F(GameAppTest, DeviceIdAndAutoplayReachTheirReadersAsTypedValues) {
    // The command line as a player gives it, parsed, handed down by Start, read where it is used.
    struct Case {
        std::vector<std::string> args;
        bool bot;
        float skill;
        std::optional<std::string> deviceId;
    };
    // Without the bot the skill still reads as 1. The fourth row tells a skill of 0 from one that
    // was not given: the bot is on and the value stays 0.
    const Case cases[] = {
        {{}, false, 1.f, std::nullopt},
        {{"--autoplay"}, true, 1.f, std::nullopt},
        {{"--autoplay-skill", "0.35"}, true, 0.35f, std::nullopt},
        {{"--autoplay-skill=0", "--device-id", "qa-Phone_2:b.7"}, true, 0.f, "qa-Phone_2:b.7"},
        {{"--device-id", "console-device-3"}, false, 1.f, "console-device-3"},
    };
    using CpiTemplate::Game::Scripts::AutoplayBot;
    using ::Game::Scripts::Views::GameOverAutoplay;
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--fixed-dt", "0.02", "--frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Only a label for failure messages: the last argument, which is the "1" of --frames in
        // the row that adds none.
        std::string shown = args.back();
        GameApp app(OptionsFor(args));
        app.AddStep("read", [&](const Options&) {
            EXPECT_EQ(AutoplayBot::RequestedOnCommandLine(), c.bot) << shown;
            EXPECT_EQ(GameOverAutoplay::RequestedOnCommandLine(), c.bot) << "the panel taps for the same bot: " << shown;
            EXPECT_FLOAT_EQ(AutoplayBot::SkillFromCommandLine(), c.skill) << shown;
            EXPECT_EQ(ZaltroUtils::DeviceUtility::GivenDeviceId(), c.deviceId) << shown;
            // Without the option the unique id comes from elsewhere and has no value to compare
            // with, so only a given id is checked.
            if (c.deviceId) {
                EXPECT_EQ(ZaltroUtils::DeviceUtility::GetDeviceUniqueId(), *c.deviceId);
            }
        });
        std::string error;
        ASSERT_TRUE(app.Start(&error)) << error;
        app.Run();
    }
    // Skills the bot would clamp never get that far: the command line refuses them.
    for (const char* text : {"7", "-2", "x"}) {
        // "-2" must be taken as the option's value and not as another option, otherwise the
        // message would not quote it.
        auto r = ParseOptions({"gaterunner", "--autoplay-skill", text});
        EXPECT_EQ(r.exitCode, 2) << text;
        EXPECT_EQ(r.message, std::string("gaterunner: --autoplay-skill needs a number from 0 to 1, not '") + text +
                                 "' (see --help)");
    }
}

TEST(GaterunnerProcessTest, HelpAndBadOptions) {
    auto help = RunGaterunner({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: gaterunner"), std::string::npos);
    EXPECT_NE(help.out.find("--dump-prefs"), std::string::npos);

    // Errors go to stderr as one line with nothing on stdout, while help, which was asked for,
    // goes to stdout with exit code 0.
    for (std::vector<std::string> args : {std::vector<std::string>{"--no-such-option"},
                                          std::vector<std::string>{"--frames", "x"}}) {
        auto bad = RunGaterunner(args);
        EXPECT_EQ(bad.exitCode, 2) << args[0];
        EXPECT_EQ(Lines(bad.err), 1) << bad.err;
        EXPECT_NE(bad.err.find(args[0]), std::string::npos) << bad.err;
        EXPECT_TRUE(bad.out.empty());
    }
}

TEST(GaterunnerProcessTest, HeadlessRunOnTheManualClockQuitsNormally) {
    Scratch data;
    auto r = RunGaterunner({"--headless", "--fixed-dt", "0.02", "--frames", "10", "--data-dir", data.dir.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(Engine::PlayerPrefs::FilePath(data.dir)));

    // The default data directory comes from XDG_DATA_HOME and is created.
    auto xdg = RunGaterunner({"--headless", "--fixed-dt", "0.02", "--seconds", "0.1"},
                             {{"XDG_DATA_HOME", data.dir.string()}});
    EXPECT_EQ(xdg.exitCode, 0) << xdg.err;
    // The variable names the parent directory; the game adds its own folder below it and has to
    // create it, as the scratch directory does not contain one.
    EXPECT_TRUE(std::filesystem::is_directory(data.dir / "gaterunner"));
}

// --dump-prefs has nothing to read from a data directory that cannot be used: one line, exit 1.
// (The game itself plays in memory then: tests/apps/prefs_faults_process_test.cpp.)
TEST(GaterunnerProcessTest, AnUnusableDataDirectoryStopsTheDumpWithAReason) {
    Scratch data;
    auto file = data.dir / "not-a-dir";
    // The temporary stream closes at the end of this statement, so the file is written before the
    // process starts.
    std::ofstream(file) << "x";
    // Covers both ways a path can be unusable: it is itself a regular file, or its parent is one
    // and no directory can be created below it.
    for (auto& dir : {file, file / "below"}) {
        auto r = RunGaterunner({"--dump-prefs", "--data-dir", dir.string()});
        EXPECT_EQ(r.exitCode, 1) << dir;
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(dir.string()), std::string::npos) << r.err;
    }
}

TEST(GaterunnerProcessTest, ASecondGameOnTheSameDataDirectoryIsRefused) {
    Scratch data;
    // The test process plays the first game: with this world alive and both stores open it holds
    // the directory while the child process tries to use it.
    Engine::Testing::TestWorld w;
    ASSERT_TRUE(Engine::PlayerPrefs::Open(data.dir));
    ASSERT_TRUE(Engine::ProtectedPrefs::Open(data.dir));
    Engine::PlayerPrefs::SetInt("held", 1);
    for (bool dump : {false, true}) {
        std::vector<std::string> args = {"--headless", "--fixed-dt", "0.02", "--frames", "1", "--data-dir", data.dir.string()};
        if (dump) args.push_back("--dump-prefs");
        auto r = RunGaterunner(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(Lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find("locked"), std::string::npos) << r.err;
    }
    // The refused processes must leave the holder's value as it was.
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("held"), 1);
}

TEST(GaterunnerProcessTest, DumpPrefsShowsBothStoresDecodedAsOneJsonObject) {
    Scratch data;
    {
        Engine::Testing::TestWorld w;
        ASSERT_TRUE(Engine::PlayerPrefs::Open(data.dir));
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(data.dir));
        Engine::PlayerPrefs::SetInt("gmIsFirstTime", 0);
        Engine::PlayerPrefs::SetFloat("CustomBuildNumber", 0.1f);
        Engine::PlayerPrefs::SetString("settings", R"({"a":1})");
        Engine::ProtectedPrefs::SetInt("CurrencyAmount", 250);
        Engine::ProtectedPrefs::SetBool("Vibration", true);
        Engine::ProtectedPrefs::SetLong("ticks", 638400000000000000);
        // The same key goes into both stores. In a single JSON object one would hide the other, so
        // the dump adds " (protected)" to the protected one's name.
        Engine::PlayerPrefs::SetInt("Both", 1);
        Engine::ProtectedPrefs::SetInt("Both", 2);
    } // the stores close with the runtime
    auto r = RunGaterunner({"--data-dir", data.dir.string(), "--dump-prefs"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string error;
    auto j = Engine::JsonReader::Parse(r.out, &error);
    ASSERT_TRUE(j) << error << "\n" << r.out;
    ASSERT_TRUE(j->is_object());
    // The float was stored as 0.1f, which widened to double is about 0.100000001 and not equal to
    // 0.1. The comparison holds only if the dump writes the short decimal form. The settings value
    // stays a string, although its text is JSON.
    Engine::Json expected = {
        {"Both", 1}, {"Both (protected)", 2}, {"CurrencyAmount", 250}, {"CustomBuildNumber", 0.1},
        {"Vibration", true}, {"gmIsFirstTime", 0}, {"settings", R"({"a":1})"}, {"ticks", 638400000000000000},
    };
    EXPECT_EQ(*j, expected) << r.out;
    EXPECT_NE(r.out.find("0.1"), std::string::npos);
    // The search for "0.1" above would also match "0.100000", so the padded form is ruled out
    // separately.
    EXPECT_EQ(r.out.find("0.100000"), std::string::npos) << "floats print as written";

    Scratch empty;
    auto e = RunGaterunner({"--data-dir", empty.dir.string(), "--dump-prefs"});
    EXPECT_EQ(e.exitCode, 0);
    EXPECT_EQ(Engine::JsonReader::Parse(e.out), Engine::Json::object());
}

TEST(ShippedGameTest, TheGameAndItsFirstSceneHoldNoTestStandIns) {
    // Everything the game registers, as its start-up does.
    Game::Scripts::Controllers::RegisterGameComponents();
    Game::Scripts::Views::RegisterHudComponents();
    Game::Scripts::Views::RegisterEndLevelComponents();
    Game::Scripts::Views::RegisterTutorialComponents();
    CpiTemplate::Game::Scripts::RegisterGameplayComponents();
    Game::ZaltroTemplates::RegisterTemplateComponents();
    for (const char* standIn : {"StraightTrackLevel", "PlainGameOverPanel"})
        EXPECT_FALSE(Engine::ComponentRegistry::IsRegistered(standIn)) << standIn << " belongs to the test harness";

    // Every component the first scene names is one the game registers.
    std::ifstream in(std::filesystem::path(GR_SOURCE_ASSETS_DIR) / "scenes" / "Main.json");
    // With exceptions off, a missing or malformed file gives a discarded value instead of a throw,
    // and the object check below stops the test.
    auto scene = Engine::Json::parse(in, nullptr, false);
    ASSERT_TRUE(scene.is_object());
    // A stack of nodes still to visit, which reaches children at any depth without recursion. The
    // pointers refer into `scene`, so it must not be changed during the walk.
    std::vector<const Engine::Json*> nodes;
    for (auto& o : scene["objects"]) nodes.push_back(&o);
    int components = 0;
    while (!nodes.empty()) {
        const Engine::Json* node = nodes.back();
        nodes.pop_back();
        for (auto& c : node->value("components", Engine::Json::array())) {
            ++components;
            EXPECT_TRUE(Engine::ComponentRegistry::IsRegistered(c.value("type", ""))) << c.value("type", "");
        }
        if (node->contains("children"))
            for (auto& ch : (*node)["children"]) nodes.push_back(&ch);
    }
    // Keeps the test from passing on an empty walk: if the keys were renamed or the scene had no
    // objects, the loop would check nothing.
    EXPECT_GT(components, 20);
}
