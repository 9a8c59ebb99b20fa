// The game's own frames drawn both ways in one run: level 1, played by the bot on the manual clock on
// offscreen GL, is stopped at three moments (the armed gate in view, the frame after a world switch,
// the end-of-level panel over the finish) and each frame is rendered with the renderer's pass
// restrictions and in the reference mode (full passes as before). The two must match exactly. The
// frames are left in the build directory (level_identity_<moment>.png) for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <stb/stb_image_write.h>

#include "Demo.h"
#include "GameApp.h"
#include "GameScene.h"
#include "Options.h"
#include "game/worlds/MultiWorldController.h"
#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "platform/core/Debug.h"
#include "platform/input/Screen.h"
#include "platform/render/RenderPipeline.h"
#include "portals/MainCamera.h"
#include "portals/Portal.h"

using namespace Engine;

namespace {

std::vector<uint8_t> ReadScreen() {
    std::vector<uint8_t> px;
    Graphics::device().ReadPixels(nullptr, 0, 0, Screen::width(), Screen::height(), px);
    return px;
}

std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return "no frame to compare";
    long n = 0, first = -1;
    int worst = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
        if (d == 0) continue;
        if (first < 0) first = static_cast<long>(i / 4);
        ++n;
        worst = std::max(worst, d);
    }
    if (n == 0) return "same";
    const int w = Screen::width();
    return std::to_string(n) + " pixels differ, first at (" + std::to_string(first % w) + ", " + std::to_string(first / w) +
           "), by up to " + std::to_string(worst);
}

class LevelRenderIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        Debug::SetStderrEnabled(std::getenv("GR_TEST_VERBOSE") != nullptr);
        _dataDir = std::filesystem::temp_directory_path() / ("gr-level-identity-" + std::to_string(::getpid()));
        std::filesystem::remove_all(_dataDir);
        // A coarser step than the README's picture: the same level in a third of the frames.
        std::vector<std::string> args = {"gaterunner", "--offscreen", "--offline", "--autoplay", "--seed", "1",
                                         "--fixed-dt", "0.05", "--data-dir", _dataDir.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        GateRunner::ParseResult parsed = GateRunner::ParseOptions(static_cast<int>(argv.size()), argv.data());
        ASSERT_LT(parsed.exitCode, 0) << parsed.message;
        std::string error;
        if (!_window.Open(parsed.options, &error)) GTEST_SKIP() << "no offscreen GL: " << error;
        _app = std::make_unique<GateRunner::GameApp>(parsed.options);
        GateRunner::AddRunSteps(*_app);
        ASSERT_TRUE(_app->Start(&error)) << error;
        _window.Bind(*_app);
    }
    void TearDown() override {
        if (_app) _app->runtime().SendQuit();
        _app.reset();
        std::error_code ec;
        std::filesystem::remove_all(_dataDir, ec);
    }

    void Step() {
        if (_app->beforeFrame) _app->beforeFrame();
        _app->runtime().Frame();
        if (_app->afterFrame) _app->afterFrame();
        ++_frames;
    }
    // Plays until `pred` holds; false after `maxFrames` frames without it.
    bool PlayUntil(const std::function<bool()>& pred, int maxFrames) {
        for (int i = 0; i < maxFrames; ++i) {
            Step();
            if (pred()) return true;
        }
        return false;
    }

    // The current frame with every restriction and in the reference mode, each drawn twice (the
    // first render of a mode may find the portal screens as the other mode left them).
    void ExpectSameBothWays(const std::string& moment) {
        SCOPED_TRACE(moment + " (frame " + std::to_string(_frames) + ")");
        const RenderOptions saved = RenderOptions::Current();
        RenderOptions::Set(RenderOptions::Reference());
        RenderPipeline::RenderFrame();
        RenderPipeline::RenderFrame();
        const auto reference = ReadScreen();
        RenderOptions::Set(RenderOptions{});
        RenderPipeline::RenderFrame();
        RenderPipeline::RenderFrame();
        const auto fast = ReadScreen();
        RenderOptions::Set(saved);
        EXPECT_EQ(Difference(fast, reference), "same");
        stbi_flip_vertically_on_write(1);
        stbi_write_png(("level_identity_" + moment + ".png").c_str(), Screen::width(), Screen::height(), 4, fast.data(),
                       Screen::width() * 4);
    }

    template <class T> T* Find() { return _app->runtime().FindObjectOfType<T>(); }

    std::filesystem::path _dataDir;
    GateRunner::WindowHost _window; // outlives the game: GL objects go before the context
    std::unique_ptr<GateRunner::GameApp> _app;
    long _frames = 0;
};

} // namespace

TEST_F(LevelRenderIdentity, GateWorldSwitchAndEndPanelMatchTheFullPasses) {
    using CpiTemplate::Game::Scripts::MultiWorldController;
    // The armed gate comes into view: both doors render their views; a little closer, it is bigger.
    ASSERT_TRUE(PlayUntil([] { return RenderStats::frame().cameraRenders >= 3; }, 2000)) << "no gate came into view";
    auto* driver = Find<Core::MainCamera>();
    ASSERT_NE(driver, nullptr);
    // Cut views and how tall the tallest of their rectangles is on the screen.
    auto clippedViews = [&](float* tallest) {
        int n = 0;
        for (auto& p : driver->portals()) {
            Rect r;
            // Only the views shown on the screens of the armed gate are rendered.
            if (!p || !p->LinkedPortal() || !p->LinkedPortal()->IsMeshActive) continue;
            if (!p->viewClipAllowed() || !p->LinkedScreenRectOnPlayerScreen(r)) continue;
            ++n;
            *tallest = std::max(*tallest, r.height);
        }
        return n;
    };
    ASSERT_TRUE(PlayUntil([&] {
        float tallest = 0;
        return clippedViews(&tallest) >= 2 && tallest > Screen::height() * 0.12f;
    }, 1000)) << "the door views are not cut to their screens, or the gate never came close";
    ExpectSameBothWays("gate");

    // Through a door: the frame right after the world changed.
    auto* worlds = Find<MultiWorldController>();
    ASSERT_NE(worlds, nullptr);
    const auto* before = worlds->CurrentActiveWorld();
    ASSERT_TRUE(PlayUntil([&] { return worlds->CurrentActiveWorld() != before; }, 2000)) << "no world switch";
    Step();
    ExpectSameBothWays("world_switch");

    // The end of the level: the panel over the finish, once it has settled in.
    auto* panels = ZaltroNavigation::Nav::Panel();
    ASSERT_NE(panels, nullptr);
    ASSERT_TRUE(PlayUntil([&] { return panels->CompareActiveContentType("GameOverPanel"); }, 6000)) << "the level did not end";
    for (int i = 0; i < 40; ++i) Step();
    ExpectSameBothWays("end_panel");
}
