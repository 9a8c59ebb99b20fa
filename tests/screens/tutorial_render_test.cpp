// The shipped hint canvas drawn with real GL (offscreen): the painted hand and the caption of a
// running hint are on screen, and nothing of them once the hint has ended.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/input/Screen.h"
#include "platform/render/RenderDevice.h"
#include "platform/resources/Resources.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/tutorials/TutorialComponents.h"
#include "screens/tutorials/TutorialController.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"

using Game::Scripts::Controllers::TutorialController;
using Game::Scripts::Controllers::TutorialType;

namespace {

// Pixels inside `box` (screen pixels) for which `match` holds on (r, g, b).
int PixelsIn(const Engine::Rect& box, const std::function<bool(int, int, int)>& match) {
    // The whole screen is read back, four bytes to a pixel, and the box is applied afterwards. Row
    // y is compared with the box's y as it stands.
    const int w = Engine::Screen::width(), h = Engine::Screen::height();
    std::vector<uint8_t> px;
    Engine::Graphics::device().ReadPixels(nullptr, 0, 0, w, h, px);
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Tests the centre of the pixel, so a box from 10 to 20 counts the ten columns 10 to
            // 19.
            if (!box.Contains({x + 0.5f, y + 0.5f})) continue;
            const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            if (match(p[0], p[1], p[2])) ++n;
        }
    return n;
}

// The upper limits on green and blue keep this band apart from White, which needs both above 225;
// no pixel counts as both.
bool Skin(int r, int g, int b) { return r > 230 && g > 200 && g < 240 && b > 170 && b < 225; }
bool White(int r, int g, int b) { return r > 225 && g > 225 && b > 225; }

} // namespace

TEST(TutorialRender, RunningHintShowsItsHandAndCaption) {
    GR_REQUIRE_GL();
    Engine::Testing::TestWorld world{0.02};
    Game::Scripts::Views::RegisterTutorialComponents();
    ASSERT_TRUE(Engine::Resources::Instantiate(Engine::Resources::Load("UI/tutorials/TutorialCanvas")));
    auto* controller = TutorialController::Instance();
    ASSERT_TRUE(controller);
    auto* hint = controller->Tutorials().Get(TutorialType::Tap).Get();
    ASSERT_TRUE(hint);

    world.Step();
    // Both boxes are measured once and reused, so the counts before, during and after the hint
    // cover the same area.
    const Engine::Rect hand = hint->HandImage->screenRect();
    const Engine::Rect caption = hint->Text->rectTransform()->screenRect();
    // Also proves that the background has no skin-coloured pixels that would spoil the later
    // counts.
    EXPECT_EQ(PixelsIn(hand, Skin), 0) << "nothing shows before the hint is played";

    controller->Play(TutorialType::Tap, nullptr, "Swerve To Start", 1.f);
    world.Step();
    const int skin = PixelsIn(hand, Skin);
    // For a box of 100 by 100 the count must lie between 1500 and 8000.
    EXPECT_GT(skin, static_cast<int>(hand.width * hand.height * 0.15f)) << "the painted hand";
    EXPECT_LT(skin, static_cast<int>(hand.width * hand.height * 0.8f)) << "a hand, not a square";
    EXPECT_GT(PixelsIn(caption, White), 300) << "the caption";

    controller->StopActiveTutorial();
    // The hint ends during a step and not inside the stop call; the second step gives a frame
    // drawn entirely after that.
    world.Step(2);
    EXPECT_EQ(PixelsIn(hand, Skin), 0);
    EXPECT_EQ(PixelsIn(caption, White), 0);
}
