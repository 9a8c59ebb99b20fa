#pragma once
// Start-up and the main loop of gaterunner.
//
//   GameApp app(options);
//   if (!app.Start(&error)) ...exit 1...
//   return app.Run();
//
// Start() prepares the data directory, creates the engine Runtime (manual clock with --fixed-dt,
// else the real clock), sets the application services from the options, opens both preference
// stores and then runs the registered start-up steps, in which the game's libraries build their
// first scene. Run() runs frames until something asks to quit (Application::Quit, --frames,
// --seconds, SIGINT/SIGTERM) and then takes the normal quit path: Runtime::SendQuit, so every
// component gets OnApplicationQuit, before the Runtime ends.
#include <functional>
#include <memory>
#include <string>

#include "Options.h"
#include "platform/core/Runtime.h"

namespace GateRunner {

// Start-up steps other parts of the game register (before GameApp::Start): each runs once, in
// ascending `order`, after the engine, stores and application services are ready and before the
// first frame.
class AppBootstrap {
public:
    using Startup = std::function<void(const Options&)>;
    static void AddStartup(std::string name, Startup step, int order = 0);
    static void RunStartups(const Options& options);
    static void Clear();
};

// Checks that `dir` exists or can be made, and can be read and written. On failure a one-line
// reason goes to `error`.
bool PrepareDataDir(const std::filesystem::path& dir, std::string* error);

class GameApp {
public:
    explicit GameApp(Options options);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // False with a one-line reason in `error` when the game cannot start.
    bool Start(std::string* error);
    // The frame loop and the quit path; returns the process exit code.
    int Run();

    Engine::Runtime& runtime() { return *_runtime; }
    const Options& options() const { return _options; }
    long framesRun() const { return _framesRun; }

    // For the window layer: called before each frame (OS events; return false to quit) and after
    // it (present). Unset in headless runs.
    std::function<bool()> beforeFrame;
    std::function<void()> afterFrame;

private:
    bool ShouldStop() const;
    void Pace(double frameStartSeconds);

    Options _options;
    std::unique_ptr<Engine::Runtime> _runtime; // owns scenes and everything in them
    long _framesRun = 0;
};

} // namespace GateRunner
