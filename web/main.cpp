// gaterunner in the browser. The same start-up as the desktop's main (options, GameApp and its
// run steps); what differs is the host: the page's canvas instead of a window, and the browser's
// frame callback instead of GameApp::Run's loop (a page must return to the browser every frame).
//
// The page passes the options as Module.grArgs (index.html: "?autoplay&seed=1" gives
// "--autoplay --seed=1"); main reads them from there, since the toolchain's start-up code does not
// find a main that takes argc/argv when clang 16 compiles it. The data folder defaults to /data/gaterunner, on IndexedDB (pre.js); the
// assets are preloaded at /assets.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GameApp.h"
#include "GameScene.h"
#include "GameSound.h"
#include "Options.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "game/vehicles/MultiPlayerController.h"
#include "gm/ZalGmControllerBase.h"
#include "platform/app/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/json/Json.h"
#include "platform/render/Effects.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/RenderPipeline.h"
#include "platform/resources/Resources.h"
#include "platform/time/Time.h"
#include "platform/window/Window.h"

namespace {

using namespace GateRunner;

struct WebRun {
    Options options;
    std::unique_ptr<Engine::Window> window;
    std::unique_ptr<GameApp> app;
    long frames = 0;
    bool ended = false;
};
WebRun* g_run = nullptr; // lives until the page goes away

void ShowError(const std::string& why) {
    std::fprintf(stderr, "gaterunner: %s\n", why.c_str());
    EM_ASM({ if (Module.onStartFailed) Module.onStartFailed(UTF8ToString($0)); }, why.c_str());
}

void End() {
    WebRun& run = *g_run;
    run.ended = true;
    emscripten_cancel_main_loop();
    // The normal quit path, as GameApp::Run ends: every component hears the quit, then the run ends.
    run.app->runtime().SendQuit();
    run.app.reset();
    Engine::Graphics::UseNullDevice();
    run.window.reset();
    EM_ASM({ if (Module.grPersist) Module.grPersist(true); });
}

void Frame() {
    WebRun& run = *g_run;
    if (run.ended) return;
    Engine::Runtime& rt = run.app->runtime();
    bool stop = rt.quitRequested() || (run.options.frames && run.frames >= *run.options.frames) ||
                (run.options.seconds && rt.clock().Seconds() >= *run.options.seconds - 1e-9);
    if (stop) {
        End();
        return;
    }
    if (!run.options.offline) {
        bool online = EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0;
        Engine::Application::SetReachabilityOverride(online ? Engine::NetworkReachability::ReachableViaLocalAreaNetwork
                                                            : Engine::NetworkReachability::NotReachable);
    }
    run.window->PumpEvents();
    Engine::Graphics::device().SetDrawableSize(run.window->width(), run.window->height());
    rt.Frame();
    Engine::Graphics::device().ResolveScreen();
    if (++run.frames == 1) EM_ASM({ if (Module.onFirstFrame) Module.onFirstFrame(); });
}

// The page's arguments, one a line.
EM_JS(int, gr_page_arguments, (char* out, int size), {
    var text = (Module.grArgs || []).join('\n');
    stringToUTF8(text, out, size);
    return lengthBytesUTF8(text);
});

std::vector<std::string> PageArguments() {
    std::string text(256, '\0');
    int n = gr_page_arguments(text.data(), static_cast<int>(text.size()));
    if (n + 1 > static_cast<int>(text.size())) {
        text.assign(static_cast<size_t>(n) + 1, '\0');
        gr_page_arguments(text.data(), static_cast<int>(text.size()));
    }
    text.resize(static_cast<size_t>(n));
    std::vector<std::string> args = {"gaterunner"};
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) args.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return args;
}

} // namespace

// What the page's tests read (JSON): the frame count, the player vehicle's speed label and
// position, the player's coins and level, whether the GM client is initialised.
extern "C" EMSCRIPTEN_KEEPALIVE const char* gr_test_state() {
    static std::string text;
    Engine::Json state = Engine::Json::object();
    state["frames"] = g_run ? g_run->frames : 0;
    if (g_run && g_run->app && Engine::Runtime::Current()) {
        using CpiTemplate::Game::Scripts::MultiPlayerController;
        if (auto* car = Engine::FindObjectOfType<MultiPlayerController>()) {
            state["speedLabel"] = car->_text ? car->_text->text() : "";
            state["speed"] = car->CurrentSpeed();
            state["carX"] = car->CurrentPlayerXPos();
            state["carZ"] = car->transform()->position().z;
        }
        using Plugins::KelStats::PlayerStats;
        using Game::Scripts::Models::PlayerData;
        using Keys = Game::Scripts::Models::StatKeys;
        if (PlayerStats::HasStat(Keys::CurrencyAmount)) state["coins"] = PlayerData::CurrencyAmount();
        if (PlayerStats::HasStat(Keys::PlayerLevel)) state["level"] = PlayerData::PlayerLevel();
        state["gmInitialized"] = ZaltroGM::ZalGmControllerBase::IsInitialized();
    }
    text = Engine::JsonWriter::Write(state);
    return text.c_str();
}

int main() {
    std::vector<std::string> args = PageArguments();
    ParseResult parsed = ParseOptions(args);
    if (parsed.exitCode >= 0) {
        ShowError(parsed.message);
        return parsed.exitCode;
    }
    bool dataDirGiven = false;
    for (const auto& a : args) dataDirGiven |= a.rfind("--data-dir", 0) == 0;
    if (!dataDirGiven) parsed.options.dataDir = "/data/gaterunner"; // on IndexedDB (pre.js)
    Engine::Resources::SetAssetsRoot("/assets");
    setenv("GR_FONT_DIR", "/assets/fonts", 1);

    g_run = new WebRun();
    g_run->options = parsed.options;
    const Options& options = g_run->options;
    std::string error;
    Engine::WindowOptions wo;
    wo.width = options.width;
    wo.height = options.height;
    g_run->window = Engine::Window::Create(wo, &error);
    if (!g_run->window) {
        ShowError(error);
        return 1;
    }
    Engine::Graphics::SetDevice(Engine::CreateGlDevice());
    g_run->app = std::make_unique<GameApp>(options);
    AddRunSteps(*g_run->app);
    AddSoundStep(*g_run->app); // through the page's Web Audio
    if (!g_run->app->Start(&error)) {
        ShowError(error);
        return 1;
    }
    g_run->window->Attach(g_run->app->runtime(), false);
    // The browser calls Frame once per display refresh; main returns and the module stays.
    emscripten_set_main_loop(Frame, 0, 0);
    return 0;
}
