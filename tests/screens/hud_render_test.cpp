// The shipped first scene drawn with real GL (offscreen): the level label of the in-game panel
// and the coin bar's count are on screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/CrossfadeBehaviour.h"
#include "game/GameComponents.h"
#include "game/PlayerData.h"
#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/PanelManager.h"
#include "platform/input/Screen.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/render/RenderDevice.h"
#include "platform/resources/Resources.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/hud/CurrencyElement.h"
#include "screens/hud/HudComponents.h"
#include "screens/hud/InGamePanel.h"
#include "screens/template/TemplateComponents.h"
#include "screens/tutorials/TutorialComponents.h"
#include "support/GlTestContext.h"
#include "support/SelfPlayingAssets.h"
#include "support/TestWorld.h"

using namespace Game::Scripts;

namespace {

using Engine::Testing::SelfPlayingAssets;

// Bright, nearly grey pixels (the white HUD text) inside a text's screen rectangle.
int WhitePixelsIn(Engine::Text* text) {
    const int w = Engine::Screen::width(), h = Engine::Screen::height();
    std::vector<uint8_t> px;
    Engine::Graphics::device().ReadPixels(nullptr, 0, 0, w, h, px);
    Engine::Rect box = text->rectTransform()->screenRect();
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!box.Contains({x + 0.5f, y + 0.5f})) continue;
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            if (p[0] > 225 && p[1] > 225 && p[2] > 225) ++n;
        }
    return n;
}

// Loads the shipped first scene over self-playing levels and plays until the in-game panel shows
// with the curtain cleared. The caller resets the assets root when done.
void PlayUntilInGame(Engine::Testing::TestWorld& world) {
    ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
    Engine::Resources::SetAssetsRoot(SelfPlayingAssets(world.dataDir() / "assets"));
    Controllers::RegisterGameComponents();
    Views::RegisterHudComponents();
    Views::RegisterTutorialComponents();
    Game::ZaltroTemplates::RegisterTemplateComponents();
    ASSERT_FALSE(Engine::SceneLoader::Load("Main").empty()); // the GM host step runs at once here
    auto* panels = ZaltroNavigation::Nav::Panel();
    ASSERT_NE(panels, nullptr);
    ASSERT_TRUE(world.RunUntil([&] {
        auto* curtain = Helpers::CrossfadeBehaviour::Instance();
        return panels->CompareActiveContentType("InGamePanel") && curtain && !curtain->gameObject()->activeSelf();
    }, 5));
}

} // namespace

TEST(HudRender, LevelLabelAndCoinCountAreDrawn) {
    GR_REQUIRE_GL();
    Engine::Testing::TestWorld world{0.02};
    ASSERT_NO_FATAL_FAILURE(PlayUntilInGame(world));
    auto* panels = ZaltroNavigation::Nav::Panel();
    auto* inGame = dynamic_cast<Views::InGamePanel*>(panels->ActiveView());
    ASSERT_TRUE(inGame && inGame->_levelText);
    EXPECT_EQ(inGame->_levelText->text(), "LEVEL 1");
    world.Step();
    EXPECT_GT(WhitePixelsIn(inGame->_levelText.Get()), 300);

    auto* bar = Engine::FindObjectOfType<Views::CurrencyElement>();
    ASSERT_TRUE(bar && bar->_currencyText);
    const int zero = WhitePixelsIn(bar->_currencyText.Get());
    EXPECT_GT(zero, 20) << "\"0\" is drawn";
    Models::PlayerData::SetCurrencyAmount(8888);
    world.RunFor(0.5);
    const std::string midway = bar->_currencyText->text();
    EXPECT_NE(midway, "0");
    EXPECT_NE(midway, "8.888");
    world.RunFor(0.6);
    EXPECT_EQ(bar->_currencyText->text(), "8.888");
    world.Step();
    EXPECT_GT(WhitePixelsIn(bar->_currencyText.Get()), zero * 3) << "five glyphs against one";
    Engine::Resources::SetAssetsRoot({});
}

// Real GL: an overlay over play darkens the screen around its card once, through the shared
// dimming background (about 0.31 of the light left by its alpha of 0xB0), not twice.
TEST(HudRender, AnOverlayDimsThePlayOnceAroundItsCard) {
    GR_REQUIRE_GL();
    Engine::Testing::TestWorld world{0.02};
    ASSERT_NO_FATAL_FAILURE(PlayUntilInGame(world));
    // A spot of the play above the card: the top band of the screen, clear of the HUD texts.
    const int w = Engine::Screen::width(), h = Engine::Screen::height();
    const int x = w / 2, y = h * 9 / 10;
    world.Step();
    auto before = Engine::Graphics::ReadPixel(nullptr, x, y);
    ASSERT_NE(ZaltroNavigation::Nav::Overlay()->Open("NoInternetOverlay"), nullptr);
    world.RunFor(0.6);
    auto after = Engine::Graphics::ReadPixel(nullptr, x, y);
    const int lightBefore = before.r + before.g + before.b, lightAfter = after.r + after.g + after.b;
    ASSERT_GT(lightBefore, 90) << "a lit spot to compare";
    EXPECT_NEAR(lightAfter, lightBefore * (1 - 176 / 255.0), lightBefore * 0.06 + 6)
        << int(before.r) << "," << int(before.g) << "," << int(before.b) << " -> " << int(after.r) << "," << int(after.g)
        << "," << int(after.b);
    Engine::Resources::SetAssetsRoot({});
}
