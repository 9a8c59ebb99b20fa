#pragma once
// One offscreen GL window per test program (SDL's offscreen driver on Mesa), with the GL device
// installed. Tests that need GL call RequireGl() first; it skips the test only when no GL context
// can be created on this machine at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/input/Screen.h"
#include "platform/render/RenderPipeline.h"
#include "platform/window/Window.h"

namespace Engine::Testing {

class GlTestContext {
public:
    static GlTestContext& Get() {
        static GlTestContext ctx;
        return ctx;
    }
    bool ok() const { return _window != nullptr; }
    const std::string& error() const { return _error; }
    Window* window() const { return _window.get(); }

    ~GlTestContext() {
        Graphics::UseNullDevice(); // frees GL programs while the context is still current
        _window.reset();
    }

private:
    GlTestContext() {
        WindowOptions o;
        o.width = 540;
        o.height = 960;
        o.offscreen = true;
        o.vsync = false;
        o.resizable = true;
        _window = Window::Create(o, &_error);
        if (_window) Graphics::SetDevice(CreateGlDevice());
    }
    std::unique_ptr<Window> _window;
    std::string _error;
};

#define GR_REQUIRE_GL()                                                                 \
    do {                                                                                 \
        auto& gl_ = ::Engine::Testing::GlTestContext::Get();                             \
        if (!gl_.ok()) GTEST_SKIP() << "no OpenGL context available: " << gl_.error();  \
    } while (0)

} // namespace Engine::Testing
