#include "GameApp.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

#include "game/autoplay/AutoplayBot.h"
#include "platform/app/Application.h"
#include "platform/app/Random.h"
#include "platform/core/Debug.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/time/Time.h"
#include "util/DeviceUtility.h"

namespace GateRunner {

namespace {
volatile std::sig_atomic_t g_stopSignal = 0;
extern "C" void OnStopSignal(int) { g_stopSignal = 1; }
} // namespace

bool PrepareDataDir(const std::filesystem::path& dir, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        *error = "data directory '" + dir.string() + "' cannot be created: " +
                 (ec ? ec.message() : std::string("not a directory"));
        return false;
    }
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
        *error = "data directory '" + dir.string() + "' is not usable: " + std::strerror(errno);
        return false;
    }
    return true;
}

GameApp::GameApp(Options options) : _options(std::move(options)) {}

void GameApp::AddStep(std::string name, Step step, int order) {
    _steps.push_back({std::move(name), std::move(step), order});
}

void GameApp::AddStep(std::string name, std::function<void(const Options&)> step, int order) {
    AddStep(std::move(name), Step([step = std::move(step)](const Options& o, std::string*) {
                step(o);
                return true;
            }),
            order);
}

GameApp::~GameApp() {
    // The Runtime's end closes the stores and resets the engine's static services.
    _runtime.reset();
}

bool GameApp::Start(std::string* error) {
    // A data directory that cannot be used does not stop the game: it plays from defaults in
    // memory and the stores keep trying the directory (said once, below).
    std::string dataDirProblem;
    bool dataDirUsable = PrepareDataDir(_options.dataDir, &dataDirProblem);

    std::unique_ptr<Engine::Clock> clock;
    if (_options.fixedDt) clock = std::make_unique<Engine::ManualClock>(*_options.fixedDt);
    else clock = std::make_unique<Engine::RealClock>();
    _runtime = std::make_unique<Engine::Runtime>(std::move(clock));

    // Application services, set under the Runtime so that they end with it.
    using Engine::Application;
    Application::SetPersistentDataPath(_options.dataDir);
    Application::SetDebugLogRequested(_options.debugLog);
    // The options that modules above the engine read, as typed values of this run.
    ZaltroUtils::DeviceUtility::SetGivenDeviceId(_options.deviceId);
    CpiTemplate::Game::Scripts::AutoplayBot::RequestForRun(_options.autoplay, _options.autoplaySkill);
    if (_options.offline) Application::SetReachabilityOverride(Engine::NetworkReachability::NotReachable);
    if (_options.seed) Engine::Random::InitState(*_options.seed);
    else Engine::Random::InitState(static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));

    if (!Engine::PrefsFaults::ArmFromEnvironment(error)) return false;
    if (!dataDirUsable)
        Engine::Debug::LogError("gaterunner: " + dataDirProblem +
                                "; the game plays from defaults in memory and stores its data once the directory can be written");
    if (!Engine::PlayerPrefs::OpenWhenUsable(_options.dataDir, Engine::PrefsDurability::ProcessCrash, error) ||
        !Engine::ProtectedPrefs::OpenWhenUsable(_options.dataDir, Engine::PrefsDurability::ProcessCrash, error))
        return false;

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::stable_sort(_steps.begin(), _steps.end(), [](const NamedStep& a, const NamedStep& b) { return a.order < b.order; });
    for (auto& step : _steps) {
        std::string why;
        if (step.run(_options, &why)) continue;
        *error = why.empty() ? "start-up step '" + step.name + "' failed" : why;
        _runtime->SendQuit();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        return false;
    }
    return true;
}

bool GameApp::ShouldStop() const {
    if (_runtime->quitRequested() || g_stopSignal) return true;
    if (_options.frames && _framesRun >= *_options.frames) return true;
    if (_options.seconds && _runtime->clock().Seconds() >= *_options.seconds - 1e-9) return true;
    return false;
}

// On the real clock, waits out the rest of the frame time: the target frame rate, or 60 frames a
// second when nothing presents (headless). A manual clock runs as fast as it can.
void GameApp::Pace(double frameStartSeconds) {
    if (_runtime->clock().IsManual()) return;
    int fps = Engine::Application::targetFrameRate();
    if (fps <= 0) {
        if (afterFrame) return; // presenting with vertical sync paces the loop
        fps = 60;
    }
    double wait = 1.0 / fps - (_runtime->clock().Seconds() - frameStartSeconds);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

int GameApp::Run() {
    while (!ShouldStop()) {
        double start = _runtime->clock().Seconds();
        if (beforeFrame && !beforeFrame()) break;
        _runtime->Frame();
        ++_framesRun;
        if (afterFrame) afterFrame();
        Pace(start);
    }
    if (g_stopSignal) Engine::Debug::Log("gaterunner: stop signal received, quitting");
    _runtime->SendQuit();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_stopSignal = 0;
    return 0;
}

} // namespace GateRunner
