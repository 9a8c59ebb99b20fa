#pragma once
// Size and density of the screen the game draws to. The window layer reports the real drawable
// size; without a window (headless, unit tests) the screen is a fixed 540x960 at 96 dpi.
//
// What is reported outside a run is the display, which outlives runs (the window's size and dpi);
// each run starts from it, and what a run sets or reports (resolution, dpi, ResolutionChanged
// listeners) is that run's and ends with it.
#include <functional>

#include "platform/core/Event.h"

namespace Engine {

class Screen {
public:
    static constexpr int DefaultWidth = 540;
    static constexpr int DefaultHeight = 960;
    static constexpr float DefaultDpi = 96.f;

    static int width();
    static int height();
    // Dots per inch; 96 when the display does not say.
    static float dpi();
    static bool fullScreen();

    // Asks for a new resolution. With a window this is the render resolution: the engine draws at
    // this size and the frame is scaled to the window, which keeps its size (a resize of the window
    // by the user sets the screen back to the window's size). The full-screen flag is recorded; the
    // desktop window is never switched to full screen. Without a window the new size applies at
    // once. Either way ResolutionChanged is raised when the size changes.
    static void SetResolution(int width, int height, bool fullScreen = false);
    // Raised with (width, height) whenever the reported size changes.
    static Event<int, int>& ResolutionChanged();

    // --- for the window layer and tests ---
    // Sets the size that the engine reports (raises ResolutionChanged on a change).
    static void ReportSize(int width, int height);
    static void SetDpi(float dpi);
    // Installed by the window: performs SetResolution with a window.
    static void SetResizeHandler(std::function<void(int, int, bool)> handler);
};

} // namespace Engine
