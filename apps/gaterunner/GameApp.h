#pragma once
// Start-up and the main loop of gaterunner: the composition root of a run.
//
//   GameApp app(options);
//   AddRunSteps(app);                       // the game's start-up steps, all in one place
//   if (!app.Start(&error)) ...print the reason, exit 1...
//   return app.Run();
//
// Start() prepares the data directory, creates the engine Runtime (manual clock with --fixed-dt,
// else the real clock), hands the options down as typed values of the run (the application
// services, the given device id, the autoplay request: nothing reads the command line as text),
// opens both preference stores and then runs the start-up steps, in which the game's libraries
// build their first scene.
// A step that fails stops the start: no later step runs, the components already made hear the
// quit (Runtime::SendQuit) and Start() returns false with the step's one-line reason.
// Run() runs frames until something asks to quit (Application::Quit, --frames, --seconds,
// SIGINT/SIGTERM) and then takes the normal quit path: Runtime::SendQuit, so every component gets
// OnApplicationQuit, before the Runtime ends. The Runtime, and with it every static service's
// state of the run, ends with the GameApp.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Options.h"
#include "platform/core/Runtime.h"

namespace GateRunner {

// Checks that `dir` exists or can be made, and can be read and written. On failure a one-line
// reason goes to `error`.
bool PrepareDataDir(const std::filesystem::path& dir, std::string* error);

class GameApp {
public:
    explicit GameApp(Options options);
    ~GameApp();
    GameApp(const GameApp&) = delete;
    GameApp& operator=(const GameApp&) = delete;

    // A start-up step: false, with a one-line reason in `error`, when the run cannot start.
    using Step = std::function<bool(const Options& options, std::string* error)>;
    // Adds a step (before Start). Steps run once each, in ascending `order` (ties in the order
    // added), after the engine, the stores and the application services are ready and before the
    // first frame.
    void AddStep(std::string name, Step step, int order = 0);
    // A step that cannot fail.
    void AddStep(std::string name, std::function<void(const Options& options)> step, int order = 0);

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

    struct NamedStep {
        std::string name;
        Step run;
        int order;
    };

    Options _options;
    std::vector<NamedStep> _steps;
    std::unique_ptr<Engine::Runtime> _runtime; // owns scenes and everything in them
    long _framesRun = 0;
};

} // namespace GateRunner
