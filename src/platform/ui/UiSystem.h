#pragma once
// Joins the UI layer to the current run: the pointer dispatch at the start of each frame and the
// canvas pass after the cameras. Done on first use (a canvas); state resets when the run ends.
namespace Engine {
class UiSystem {
public:
    static void Ensure();
    // Layout of every canvas (also run before pointer dispatch and drawing).
    static void UpdateLayouts();
    // Draws every canvas now (the overlay pass).
    static void DrawCanvases();
};
} // namespace Engine
