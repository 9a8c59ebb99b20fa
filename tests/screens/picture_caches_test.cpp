// The screens' picture caches (tutorial pictures, generated pictures, country flags) belong to one
// run: drawn with real GL, their textures are on the device; when the run ends they go before the
// run's other states, with the device still there, and the next run paints them anew.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/Texture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "screens/leaderboard/CountryFlagsContainer.h"
#include "screens/leaderboard/GeneratedPicture.h"
#include "screens/tutorials/TutorialPicture.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"

using Game::Scripts::Helpers::GeneratedPicture;
using Game::Scripts::Models::CountryFlagsContainer;
using Game::Scripts::Views::TutorialPicture;

namespace {

struct Probe {
    std::vector<std::weak_ptr<Engine::Texture>> textures;
    std::vector<std::string>* trace = nullptr;
};
Probe* g_probe = nullptr;

// A state of the run made before any picture: it stands for whatever else the run keeps (a device
// or pipeline kept in the run would be one). When it ends, every cached picture must be gone.
struct EarlierState {
    ~EarlierState() {
        if (!g_probe) return;
        int alive = 0;
        for (auto& t : g_probe->textures) alive += !t.expired();
        g_probe->trace->push_back("earlier state ends; pictures alive: " + std::to_string(alive) +
                                  (Engine::Graphics::isNull() ? ", no device" : ", device there"));
    }
};

std::shared_ptr<Engine::Texture> Show(Engine::Canvas* canvas, std::shared_ptr<Engine::Sprite> sprite, float x) {
    auto* go = Engine::CreateGameObject("Picture", canvas->transform());
    go->AddComponent<Engine::RectTransform>()->SetCentered({64, 64}, {x, 200});
    go->AddComponent<Engine::Image>()->SetSprite(sprite);
    return sprite ? sprite->texture : nullptr;
}

} // namespace

TEST(PictureCaches, TheRunsPicturesGoFirstWhenItEndsWithTheDeviceStillThere) {
    GR_REQUIRE_GL();
    std::vector<std::string> trace;
    Probe probe{{}, &trace};
    const Engine::Json flagDescription = {{"stripes", "vertical"}, {"colors", {"#0055A4", "#FFFFFF", "#EF4135"}}};
    {
        Engine::Testing::TestWorld world;
        Engine::RunState<EarlierState>();
        g_probe = &probe;
        auto hand = TutorialPicture::Paint(TutorialPicture::Shape::Hand, 64, Engine::Color::White(), Engine::Color::Black());
        EXPECT_EQ(hand, TutorialPicture::Paint(TutorialPicture::Shape::Hand, 64, Engine::Color::White(), Engine::Color::Black()))
            << "one picture per look within a run";
        auto generated = GeneratedPicture::FromJson(flagDescription);
        ASSERT_TRUE(generated);
        EXPECT_EQ(generated, GeneratedPicture::FromJson(flagDescription));
        auto flags = CountryFlagsContainer::Load("Ui/CountryFlags");
        ASSERT_TRUE(flags);
        EXPECT_EQ(flags, CountryFlagsContainer::Load("Ui/CountryFlags"));
        auto flag = flags->GetFlag("tr");
        ASSERT_TRUE(flag);

        auto* canvas = Engine::CreateGameObject("Canvas")->AddComponent<Engine::Canvas>();
        std::vector<std::shared_ptr<Engine::Texture>> shown = {
            Show(canvas, Engine::Sprite::Create(hand, "hand"), 100), Show(canvas, generated, 200), Show(canvas, flag, 300)};
        world.Step(2);
        for (auto& t : shown) {
            ASSERT_TRUE(t);
            EXPECT_TRUE(t->gpu().res) << "drawn: its data is on the GL device";
            probe.textures.push_back(t);
        }
        // The test's own references go; the caches keep the pictures until the run ends.
        hand.reset();
        generated.reset();
        flags.reset();
        flag.reset();
        shown.clear();
        for (auto& t : probe.textures) EXPECT_FALSE(t.expired()) << "kept by the run's cache";
    }
    g_probe = nullptr;
    EXPECT_EQ(trace, std::vector<std::string>{"earlier state ends; pictures alive: 0, device there"});

    Engine::Testing::TestWorld next;
    auto hand = TutorialPicture::Paint(TutorialPicture::Shape::Hand, 64, Engine::Color::White(), Engine::Color::Black());
    EXPECT_FALSE(hand->gpu().res) << "painted anew in the next run, not yet on the device";
}
