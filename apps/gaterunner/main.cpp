// gaterunner: the command line, then the game. Start-up steps of the game's libraries are
// registered with AppBootstrap::AddStartup before app.Start(); the window layer hooks into
// app.beforeFrame / app.afterFrame.
#include <cstdio>
#include <iostream>

#include "Demo.h"
#include "GameScene.h"
#include "GameApp.h"
#include "Options.h"
#include "PrefsDump.h"
#include "screens/template/TemplateComponents.h"

int main(int argc, char** argv) {
    using namespace GateRunner;
    ParseResult parsed = ParseOptions(argc, argv);
    if (parsed.exitCode >= 0) {
        std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        if (parsed.exitCode != 0) std::fputc('\n', stderr);
        return parsed.exitCode;
    }
    const Options& options = parsed.options;
    SetAppOptions(options);

    std::string error;
    if (options.dumpPrefs) {
        if (!PrepareDataDir(options.dataDir, &error)) {
            std::fprintf(stderr, "gaterunner: %s\n", error.c_str());
            return 1;
        }
        auto dump = DumpPrefs(options.dataDir, &error);
        if (!dump) {
            std::fprintf(stderr, "gaterunner: %s\n", error.c_str());
            return 1;
        }
        std::cout << Engine::JsonWriter::WritePretty(*dump) << std::endl;
        return 0;
    }

    // Start-up steps of the game (first scene, GM host, analytics) are registered here.

    if (options.demo) AppBootstrap::AddStartup("demo scene", [](const Options&) { BuildDemoScene(); });
    else AddGameStartup();

    // The template screens' components (their views are scene data), and the five start-up hooks
    // of the template screens, the Facebook SDK, the debug options and tracking authorization,
    // each run once after the first scene is built.
    Game::ZaltroTemplates::RegisterTemplateComponents();
    for (auto& hook : Game::ZaltroTemplates::StartupHooks())
        AppBootstrap::AddStartup(hook.name, [run = hook.run](const Options&) { run(); }, hook.order);

    // The window (or offscreen GL) outlives the game, so that GL objects go before the context.
    WindowHost window;
    if (!window.Open(options, &error)) {
        std::fprintf(stderr, "gaterunner: %s\n", error.c_str());
        return 1;
    }
    GameApp app(options);
    if (!app.Start(&error)) {
        std::fprintf(stderr, "gaterunner: %s\n", error.c_str());
        return 1;
    }
    window.Bind(app);
    return window.Finish(app.Run());
}
