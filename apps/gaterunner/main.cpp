// gaterunner: the command line, then the game. The run's start-up steps are all added by
// AddRunSteps (GameScene.cpp) before app.Start(); the window layer hooks into app.beforeFrame /
// app.afterFrame.
#include <cstdio>
#include <iostream>

#include "Demo.h"
#include "GameScene.h"
#include "GameApp.h"
#include "GameSound.h"
#include "Options.h"
#include "PrefsDump.h"

int main(int argc, char** argv) {
    using namespace GateRunner;
    ParseResult parsed = ParseOptions(argc, argv);
    if (parsed.exitCode >= 0) {
        std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        if (parsed.exitCode != 0) std::fputc('\n', stderr);
        return parsed.exitCode;
    }
    const Options& options = parsed.options;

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

    // The window (or offscreen GL) outlives the game, so that GL objects go before the context.
    WindowHost window;
    if (!window.Open(options, &error)) {
        std::fprintf(stderr, "gaterunner: %s\n", error.c_str());
        return 1;
    }
    GameApp app(options);
    AddRunSteps(app);
    AddSoundStep(app);
    if (!app.Start(&error)) {
        std::fprintf(stderr, "gaterunner: %s\n", error.c_str());
        return 1;
    }
    window.Bind(app);
    return window.Finish(app.Run());
}
