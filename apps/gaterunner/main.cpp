// gaterunner: the command line, then the game. Start-up steps of the game's libraries are
// registered with AppBootstrap::AddStartup before app.Start(); the window layer hooks into
// app.beforeFrame / app.afterFrame.
#include <cstdio>
#include <iostream>

#include "GameApp.h"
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

    GameApp app(options);
    if (!app.Start(&error)) {
        std::fprintf(stderr, "gaterunner: %s\n", error.c_str());
        return 1;
    }
    // Without --headless the window layer opens the window here, sets app.beforeFrame and
    // app.afterFrame, and turns on Engine::Application::SetOpenUrlExternally(true); until then
    // every run is headless and OpenURL only records the URL.
    return app.Run();
}
