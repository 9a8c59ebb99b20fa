/*
 * Checks the debug panel from option registration to drawn pixels. Options wrap getters, setters
 * and actions in an OptionContainer, which is added to the static DebugPanel and read back as
 * sections or by label. The registry belongs to the running TestWorld, so a world must exist
 * before containers are added, and it ends with them. Key input reaches the panel when the world
 * is stepped.
 */
#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/debugpanel/DebugPanel.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

TEST(DebugPanel, SectionsOrderRangesReadOnlyAndF1) {
    TestWorld w;
    int level = 3, group = 0;
    float build = 1.5f;
    bool forced = false;
    int cleared = 0;
    // The lambdas capture the locals by reference, so a write through an option can be checked
    // directly on level, group or build.
    auto c = std::make_shared<OptionContainer>("Game");
    c->AddAction("ClearPlayerPrefs", [&] { ++cleared; }, {.category = "Device Options"});
    c->AddText("PlayerId", [] { return std::string("Not Initialized yet."); }, {.category = "GamePlay"});
    c->AddInt("Level", [&] { return level; }, [&](int v) { level = v; }, {.category = "GamePlay"});
    // The AbTest options are added with sort 5, 6, 4 and must be listed as 4, 5, 6.
    c->AddInt("ABTestGroup", [&] { return group; }, [&](int v) { group = v; }, {.category = "AbTest", .sort = 5, .min = 0, .max = 3});
    c->AddAction("Update AbTest", [] {}, {.category = "AbTest", .sort = 6});
    // A null setter makes the option read-only.
    c->AddInt("ABTestId", [] { return 7; }, nullptr, {.category = "AbTest", .sort = 4});
    c->AddBool("Force", [&] { return forced; }, [&](bool v) { forced = v; }, {.category = "Project Settings"});
    c->AddFloat("CustomBuildNumber", [&] { return build; }, [&](float v) { build = v; }, {.category = "Project Settings", .increment = 0.5});
    DebugPanel::AddOptionContainer(c);
    DebugPanel::AddOptionContainer(c); // once only

    auto sections = DebugPanel::Sections();
    // Four distinct categories; adding the same container twice must not double them or their
    // options.
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].category, "Device Options");
    EXPECT_EQ(sections[1].category, "GamePlay");
    ASSERT_EQ(sections[2].options.size(), 3u);
    EXPECT_EQ(sections[2].options[0]->label, "ABTestId") << "sorted by priority within a category";
    EXPECT_EQ(sections[2].options[2]->label, "Update AbTest");

    auto* g = DebugPanel::FindOption("ABTestGroup");
    g->SetNumber(9);
    EXPECT_EQ(group, 3) << "clamped to the range";
    // Writing to an option without a setter must do nothing rather than call the null function.
    DebugPanel::FindOption("ABTestId")->SetNumber(1);
    EXPECT_TRUE(DebugPanel::FindOption("ABTestId")->readOnly());
    EXPECT_TRUE(DebugPanel::FindOption("PlayerId")->readOnly());
    // 2.25 is no whole number of 0.5 steps from 1.5, so the increment must not round a value that
    // is set directly.
    DebugPanel::FindOption("CustomBuildNumber")->SetNumber(2.25);
    EXPECT_FLOAT_EQ(build, 2.25f);
    DebugPanel::FindOption("ClearPlayerPrefs")->action();
    EXPECT_EQ(cleared, 1);

    EXPECT_FALSE(DebugPanel::isOpen()) << "closed by default";
    // The fed key takes effect in the next frame, hence the step before each check. The release in
    // between is what makes the second F1 a new press.
    Input::FeedKey(KeyCode::F1, true);
    w.Step();
    EXPECT_TRUE(DebugPanel::isOpen());
    Input::FeedKey(KeyCode::F1, false);
    w.Step();
    EXPECT_TRUE(DebugPanel::isOpen()) << "releasing does not toggle";
    Input::FeedKey(KeyCode::F1, true);
    w.Step();
    EXPECT_FALSE(DebugPanel::isOpen());
}

// The inner scope destroys the first world, so the second must start with no containers.
TEST(DebugPanel, RegistryEndsWithTheRun) {
    {
        TestWorld w;
        DebugPanel::AddOptionContainer(std::make_shared<OptionContainer>());
        EXPECT_EQ(DebugPanel::containers().size(), 1u);
    }
    TestWorld w;
    EXPECT_TRUE(DebugPanel::containers().empty());
}

TEST(DebugPanelGl, DrawsOverTheGameWhenOpen) {
    GR_REQUIRE_GL();
    TestWorld w;
    auto* cam = CreateGameObject("Cam")->AddComponent<Camera>();
    cam->gameObject()->SetTag("MainCamera");
    cam->SetClearFlags(CameraClearFlags::SolidColor);
    // With a black background and nothing else in the scene, a lit pixel can come only from the
    // panel.
    cam->SetBackgroundColor(Color::Black());
    auto c = std::make_shared<OptionContainer>("Game");
    c->AddAction("Press me", [] {}, {.category = "Test"});
    DebugPanel::AddOptionContainer(c);
    DebugPanel::Install(Engine::Testing::GlTestContext::Get().window());
    // Counts lit pixels in a 300 by 200 block. GL rows start at the bottom, so y = height - 200 is
    // the top of the screen. A pixel is lit when its red, green and blue add up to more than 60 of
    // 765; alpha is left out.
    auto lit = [] {
        std::vector<uint8_t> px;
        Graphics::device().ReadPixels(nullptr, 0, Screen::height() - 200, 300, 200, px);
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4) n += (px[i] + px[i + 1] + px[i + 2]) > 60;
        return n;
    };
    w.Step();
    EXPECT_EQ(lit(), 0);
    DebugPanel::Open();
    w.Step(2);
    EXPECT_GT(lit(), 1000) << "the panel covers the top-left corner";
}
