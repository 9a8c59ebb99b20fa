// Drawing of the debug panel with Dear ImGui over the game.
#include <SDL2/SDL.h>

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdio>

#include "platform/core/Runtime.h"
#include "platform/debugpanel/DebugPanel.h"
#include "platform/input/Screen.h"
#include "platform/render/RenderPipeline.h"
#include "platform/window/Window.h"

namespace Engine {

namespace {
// Dear ImGui's context for one run (Engine::RunState): made by Install, shut down with the run,
// while the window and its GL context (which outlive runs) are still there.
struct ImGuiRun {
    static constexpr StateEnd End = StateEnd::First; // its font texture and programs are GPU data
    // Set once the context and both backends exist; the callbacks and the drawing test it before
    // touching ImGui.
    bool ready = false;
    Window* window = nullptr;
    EventToken rawEvents{};
    ~ImGuiRun() {
        // The state can exist without a context, since merely asking ImGuiReady creates it.
        if (!ready) return;
        // The backends go before the context because they keep their data in it.
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        // The window is touched only if it is still the current one; its callbacks would otherwise
        // outlive the context they use.
        if (window && Window::Current() == window) {
            window->RawEvent.Unsubscribe(rawEvents);
            window->pointerCaptured = nullptr;
        }
    }
};
// Checks for a runtime first, so that a call outside a run does not create the process-wide
// ImGuiRun.
bool ImGuiReady() { return Runtime::Current() && RunState<ImGuiRun>().ready; }

void DrawOption(const DebugOption& o) {
    // The option's address serves as ID, so equal labels in different sections do not clash.
    ImGui::PushID(&o);
    const char* label = o.label.c_str();
    switch (o.kind) {
    case DebugOption::Kind::Text: {
        std::string v = o.getText ? o.getText() : "";
        // The text is passed as an argument and not as the format, so a percent sign in it prints
        // as it is.
        ImGui::TextWrapped("%s: %s", label, v.c_str());
        break;
    }
    case DebugOption::Kind::Action:
        if (ImGui::Button(label) && o.action) o.action();
        break;
    case DebugOption::Kind::Bool: {
        bool v = o.getBool ? o.getBool() : false;
        if (o.readOnly()) ImGui::Text("%s: %s", label, v ? "true" : "false");
        else if (ImGui::Checkbox(label, &v)) o.setBool(v);
        break;
    }
    case DebugOption::Kind::Int: {
        int v = o.getInt ? o.getInt() : 0;
        if (o.readOnly()) { ImGui::Text("%s: %d", label, v); break; }
        // The cast cuts off fractions: an increment of 0.5 becomes 0, which is raised to 1 below
        // so that the buttons still move the value.
        int step = o.attributes.increment ? static_cast<int>(*o.attributes.increment) : 1;
        // Typed values also go through SetNumber, which clamps them; the next frame reads the
        // result back through the getter.
        if (ImGui::InputInt(label, &v, step < 1 ? 1 : step)) o.SetNumber(v);
        break;
    }
    case DebugOption::Kind::Float: {
        float v = o.getFloat ? o.getFloat() : 0.f;
        if (o.readOnly()) { ImGui::Text("%s: %g", label, v); break; }
        float step = o.attributes.increment ? static_cast<float>(*o.attributes.increment) : 0.1f;
        // The fast step is ten times the normal one, so the default of 0.1 gives 1.
        if (ImGui::InputFloat(label, &v, step, step * 10.f, "%.3f")) o.SetNumber(v);
        break;
    }
    }
    ImGui::PopID();
}

void DrawPanel() {
    if (!ImGuiReady() || !DebugPanel::isOpen()) return;
    // Both backends must start their frame before ImGui::NewFrame, which uses the input and
    // display size they supply.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // Applies only until the window has a position, so the user can drag it afterwards.
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(Screen::width() - 20.f, Screen::height() * 0.6f), ImGuiCond_FirstUseEver);
    bool open = true;
    if (ImGui::Begin("Debug Options", &open)) {
        for (auto& section : DebugPanel::Sections()) {
            if (!ImGui::CollapsingHeader(section.category.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
            for (const DebugOption* o : section.options) DrawOption(*o);
        }
    }
    // End is required even when Begin returned false for a collapsed window.
    ImGui::End();
    // Begin clears the flag when the user clicks the close button.
    if (!open) DebugPanel::Close();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}
} // namespace

void DebugPanel::Install(Window* window) {
    Runtime* rt = Runtime::Current();
    if (!rt) return;
    DebugPanel::Close(); // also joins the run (F1)
    auto& run = RunState<ImGuiRun>();
    if (!window || Graphics::isNull() || run.ready) {
        // A repeated call in the same run keeps the existing context and only adds the drawing
        // pass again.
        if (run.ready) RenderPipeline::AddOverlayPass(DrawPanel, 100);
        return;
    }
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // no imgui.ini next to the game
    ImGui::StyleColorsDark();
    // The context must exist before either backend is initialised.
    ImGui_ImplSDL2_InitForOpenGL(window->sdlWindow(), window->glContext());
    ImGui_ImplOpenGL3_Init("#version 330 core");
    run.ready = true;
    run.window = window;
    run.rawEvents = window->RawEvent.Subscribe([](const SDL_Event& e) {
        if (ImGuiReady()) ImGui_ImplSDL2_ProcessEvent(&e);
    });
    // Asks for the pointer only while the panel is open, as WantCaptureMouse is not refreshed when
    // no ImGui frame runs.
    window->pointerCaptured = [] { return ImGuiReady() && DebugPanel::isOpen() && ImGui::GetIO().WantCaptureMouse; };
    RenderPipeline::AddOverlayPass(DrawPanel, 100);
}

} // namespace Engine
