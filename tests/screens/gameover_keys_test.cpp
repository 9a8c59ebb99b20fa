// Enter on the end-of-level panel, pressed on the keyboard as SDL reports it: it taps the claim
// button through the UI's click path once the button can be pressed, and does nothing before.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "game/GameOverPanelParams.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "platform/app/Random.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Button.h"
#include "platform/window/Window.h"
#include "screens/gameover/EndLevelComponents.h"
#include "screens/gameover/GameOverKeys.h"
#include "screens/gameover/GameOverPanel.h"
#include "support/TestWorld.h"

using Game::Scripts::Models::GameOverPanelParams;
using Game::Scripts::Models::PlayerData;
using Game::Scripts::Views::GameOverKeys;
using Game::Scripts::Views::GameOverPanel;

namespace {

// The window is made on the first call and shared by later ones. A failed creation is remembered
// too: later calls return null again with the same reason. The reason string is declared before
// the window because the creating lambda writes to it.
Engine::Window* TestWindow(std::string* error) {
    static std::string why;
    static std::unique_ptr<Engine::Window> win = [] {
        Engine::WindowOptions o;
        o.offscreen = true;
        o.vsync = false;
        return Engine::Window::Create(o, &why);
    }();
    *error = why;
    return win.get();
}

// Goes into SDL's own event queue rather than straight to the input class, so the window's
// translation of SDL events is part of what the test covers.
void PushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

} // namespace

TEST(GameOverKeys, EnterTapsTheClaimButtonOnceItCanBePressed) {
    std::string why;
    Engine::Window* win = TestWindow(&why);
    if (!win) GTEST_SKIP() << "no offscreen window available: " << why;
    // SDL reports the two Enter keys with different key codes, so each gets a full pass with its
    // own world and panel.
    for (SDL_Keycode enter : {SDLK_RETURN, SDLK_KP_ENTER}) {
        SCOPED_TRACE(enter == SDLK_RETURN ? "Return" : "keypad Enter");
        Engine::Testing::TestWorld world(0.01);
        // The window outlives the loop's worlds, so it has to be attached to the new one in each
        // pass.
        win->Attach(world.runtime());
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
        Plugins::KelStats::PlayerStats::Initialize(PlayerData::Stats());
        Game::Scripts::Views::RegisterEndLevelComponents();
        Engine::Random::InitState(11);
        PlayerData::SetCurrencyAmount(0);

        auto shipped = Engine::Resources::Load("Ui/GameOverPanel");
        ASSERT_TRUE(shipped);
        Engine::Json root = shipped->json();
        for (auto& c : root["components"])
            if (c.value("type", "") == "GameOverPanel") {
                // With advertising on, the claim would pay a multiple picked by the gauge. The
                // plain layout makes the expected credit exactly 70.
                c["AdsAvailable"] = false;
                c["IsLeaderboardActive"] = false;
            }
        auto* go = Engine::Resources::Instantiate(Engine::Resources::FromJson(root, "GameOverPanel (keys test)"));
        ASSERT_NE(go, nullptr);
        auto* panel = go->GetComponent<GameOverPanel>();
        bool completed = false;
        panel->OpenPanel(std::make_shared<GameOverPanelParams>(true, 70, [&] { completed = true; }));
        world.Step(2);
        auto* keys = panel->GetComponent<GameOverKeys>();
        ASSERT_NE(keys, nullptr) << "the panel adds it on its first opening";

        // While the panel drops in, Enter finds nothing to press.
        ASSERT_FALSE(panel->ClaimButton()->IsInteractable());
        PushKey(enter, true);
        world.Step(3);
        // The key is released while the button is still inert, so the press further down is a new
        // one and not a key held since the drop.
        PushKey(enter, false);
        world.Step(1);
        EXPECT_EQ(keys->Taps(), 0);

        ASSERT_TRUE(world.RunUntil([&] { return panel->ClaimButton()->IsInteractable(); }, 3));
        PushKey(enter, true);
        world.Step(1);
        PushKey(enter, false);
        ASSERT_TRUE(world.RunUntil([&] { return completed; }, 8));
        // Still one after the key has gone down and up and the claim has run to its end: neither
        // the release nor a later frame taps again.
        EXPECT_EQ(keys->Taps(), 1);
        EXPECT_EQ(PlayerData::CurrencyAmount(), 70) << "the claim's click credited the reward";
        panel->ClosePanel();
        Engine::Destroy(go);
        world.Step(1);
    }
}
