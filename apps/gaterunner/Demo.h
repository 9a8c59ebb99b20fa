#pragma once
// The window side of gaterunner and the developers' demo scene.
//
//   WindowHost host;
//   if (!host.Open(options, &error)) ...exit 1...    // before app.Start: window, GL, screen size
//   ...app.Start...
//   host.Bind(app);                                   // after Start: events, present, debug panel
//   int rc = app.Run();
//   rc = host.Finish(rc);                             // --screenshot of the last frame
#include <memory>
#include <string>

#include "GameApp.h"
#include "Options.h"

namespace Engine {
class Window;
}

namespace GateRunner {

class WindowHost {
public:
    WindowHost();
    ~WindowHost();
    // Opens the window (unless --headless): SDL's offscreen driver with --offscreen, a real window
    // otherwise. Without a window the screen is still --size. False with a one-line reason.
    bool Open(const Options& options, std::string* error);
    // Connects the window to the app's frame loop and installs the debug panel.
    void Bind(GameApp& app);
    // Writes the --screenshot PNG of the last rendered frame; returns the exit code to use.
    int Finish(int exitCode);
    Engine::Window* window() const { return _window.get(); }

private:
    std::unique_ptr<Engine::Window> _window;
    Options _options;
    bool _framePending = false;
};

// A lit scene with a few objects, a second camera whose render texture is shown on a quad, a 3D
// label, particles, and a canvas with a text and a button (which spins the objects faster).
void BuildDemoScene();

} // namespace GateRunner
