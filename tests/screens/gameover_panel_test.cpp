/*
 * Tests the end-of-level panel as built from its shipped template: the drop-in, the reward and its
 * payout, the plain and advertising layouts, repeated openings, autoplay and a rendered frame.
 * Build edits a copy of the template's JSON and instantiates it, OpenPanel starts a round with its
 * parameters, and the fixture's clock then moves in fixed steps while the tests read the panel's
 * state and the stored currency. Prefs, player stats and component types are set up before a panel
 * is built.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/GameOverPanelParams.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "game/autoplay/AutoplayBot.h"
#include "platform/app/Application.h"
#include "platform/app/Random.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/input/Screen.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/render/RenderPipeline.h"
#include "platform/resources/Resources.h"
#include "platform/time/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/gameover/EndLevelComponents.h"
#include "screens/gameover/GameOverAutoplay.h"
#include "screens/gameover/GameOverPanel.h"
#include "screens/gameover/RewardedVideoService.h"
#include "screens/leaderboard/LeaderboardTableElement.h"
#include "support/GlTestContext.h"
#include "support/TestWorld.h"
#include "util/ZalLog.h"

using Engine::Testing::TestWorld;
using Game::Scripts::Models::GameOverPanelParams;
using Game::Scripts::Models::PlayerData;
using Game::Scripts::Views::GameOverPanel;

namespace {

// The shipped panel template with some of its scene settings changed.
Engine::TemplatePtr PanelTemplate(const std::function<void(Engine::Json& panelFields, Engine::Json& root)>& edit = {}) {
    auto shipped = Engine::Resources::Load("Ui/GameOverPanel");
    if (!shipped) return nullptr;
    Engine::Json root = shipped->json();
    // Points into root, so an edit made through it lands in the JSON that is turned into the
    // template below. It holds only as long as the components array is not resized.
    Engine::Json* fields = nullptr;
    for (auto& c : root["components"])
        if (c.value("type", "") == "GameOverPanel") fields = &c;
    if (edit) edit(*fields, root);
    return Engine::Resources::FromJson(root, "GameOverPanel (test)");
}

// Finds a child node of the template JSON by path ("AdGroup/MultiplierArea/GaugeStart").
Engine::Json& Node(Engine::Json& root, const std::string& path) {
    // Goes down one path segment per pass. For "AdGroup/MultiplierArea/GaugeStart" the slashes are
    // at 7 and 22, so the segments start at 0, 8 and 23, and the missing third slash ends the
    // loop. The result refers into root: writing to it changes the template, and root must outlive
    // it.
    Engine::Json* cur = &root;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (auto& ch : (*cur)["children"])
            if (ch.value("name", "") == name) {
                cur = &ch;
                break;
            }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return *cur;
}

void SetAnchoredX(Engine::Json& node, float x) {
    for (auto& c : node["components"])
        if (c.value("type", "") == "RectTransform") c["anchoredPosition"][0] = x;
}

// GoogleTest makes a new fixture object for each test, so the world and its clock start afresh
// every time. The step of 0.01 s sets how finely the timings below can be checked.
class GameOverPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here ends SetUp, and GoogleTest then skips the test body, so no test runs
        // without its prefs.
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
        Plugins::KelStats::PlayerStats::Initialize(PlayerData::Stats());
        Game::Scripts::Views::RegisterEndLevelComponents();
        // A fixed seed repeats the same random draws on every run, which keeps the amount test
        // below from passing or failing by chance.
        Engine::Random::InitState(11);
    }

    // The two flags are written before the extra edit runs, so that edit sees them and has the
    // last word on any field.
    GameOverPanel* Build(bool ads, bool leaderboard,
                         const std::function<void(Engine::Json&, Engine::Json&)>& more = {}) {
        auto tmpl = PanelTemplate([&](Engine::Json& f, Engine::Json& root) {
            f["AdsAvailable"] = ads;
            f["IsLeaderboardActive"] = leaderboard;
            if (more) more(f, root);
        });
        auto* go = Engine::Resources::Instantiate(tmpl);
        return go ? go->GetComponent<GameOverPanel>() : nullptr;
    }

    // Opens the panel and lets it drop in and expand.
    void OpenAndSettle(GameOverPanel* panel, bool won, int earned, std::function<void()> onCompleted = {}) {
        panel->OpenPanel(std::make_shared<GameOverPanelParams>(won, earned, std::move(onCompleted)));
        // The claim button becoming pressable marks the end of the drop. On a timeout the
        // assertion leaves only this helper; the calling test carries on with a recorded failure.
        ASSERT_TRUE(world.RunUntil([&] { return panel->ClaimButton()->IsInteractable(); }, 2));
    }

    TestWorld world{0.01};
};

} // namespace

TEST_F(GameOverPanelTest, EarnedMinusOneDrawsAMultipleOfTenFrom1000To1990) {
    auto* panel = Build(false, true);
    ASSERT_NE(panel, nullptr);
    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
        panel->OpenPanel(std::make_shared<GameOverPanelParams>(true, -1, nullptr));
        // The draw replaces the -1 in the parameters themselves, so whoever reads them later gets
        // the same amount that the panel shows and pays.
        const int drawn = panel->CurrentParams()->EarnedCoin;
        EXPECT_GE(drawn, 1000);
        EXPECT_LE(drawn, 1990);
        EXPECT_EQ(drawn % 10, 0);
        EXPECT_EQ(panel->ResultEarnedAmount(), drawn);
        EXPECT_EQ(panel->EarnedAmountText()->text(), "+" + std::to_string(drawn));
        seen.insert(drawn);
        panel->ClosePanel();
    }
    // There are 100 possible amounts, so 40 draws give far more than ten different ones unless the
    // draw is stuck or badly skewed.
    EXPECT_GT(seen.size(), 10u);
    // Zero is a real amount and stays zero; of the values tried here only -1 asks for a draw.
    for (int given : {0, 150, 12345}) {
        panel->OpenPanel(std::make_shared<GameOverPanelParams>(false, given, nullptr));
        EXPECT_EQ(panel->CurrentParams()->EarnedCoin, given);
        EXPECT_EQ(panel->EarnedAmountText()->text(), "+" + std::to_string(given)) << "plain decimal";
        // The two texts format differently: the earned amount keeps its plain digits, while the
        // multiplied one uses the short form, so 12345 reads 12.3K here and 12345 above.
        EXPECT_EQ(panel->MultipliedAmountText()->text(), given == 12345 ? "12.3K" : std::to_string(given));
        panel->ClosePanel();
    }
}

TEST_F(GameOverPanelTest, PlainClaimCreditsTheEarnedAmountAtTheFirstCoinAndCompletesOneSecondAfterTheLast) {
    PlayerData::SetPlayerLevel(3);
    PlayerData::SetCurrencyAmount(500);
    auto* panel = Build(false, true);
    // Starts negative so that it also serves as the "not completed yet" flag, since the clock
    // never gives a negative time.
    double completedAt = -1;
    panel->OpenPanel(std::make_shared<GameOverPanelParams>(true, 150, [&] { completedAt = Engine::Time::time(); }));
    EXPECT_EQ(panel->LevelCompleteMessage()->text(), "LEVEL 3\nCOMPLETED!");
    EXPECT_FALSE(panel->ClaimButton()->IsInteractable()) << "not while dropping";
    // The panel's top area starts 225 units away from its resting place and slides to 0. The
    // checks at 0.3 s and 0.6 s bracket the moment the button comes alive.
    EXPECT_FLOAT_EQ(panel->TopArea()->anchoredPosition().y, 225.f);
    world.RunFor(0.3);
    EXPECT_FALSE(panel->ClaimButton()->IsInteractable());
    world.RunFor(0.3);
    EXPECT_TRUE(panel->ClaimButton()->IsInteractable());
    EXPECT_FLOAT_EQ(panel->TopArea()->anchoredPosition().y, 0.f);
    for (auto* t : panel->ShrinkedElements()) EXPECT_NEAR(t->localScale().x, 1.f, 1e-4f) << t->gameObject()->Name();
    EXPECT_FALSE(panel->RejectButton()->gameObject()->activeSelf()) << "the plain layout has no reject button";

    const double clicked = Engine::Time::time();
    panel->ClaimButton()->Press();
    EXPECT_FALSE(panel->ClaimButton()->gameObject()->activeSelf());
    EXPECT_EQ(PlayerData::CurrencyAmount(), 500) << "not credited on the click";
    // This check and the one 0.1 s later bracket the first coin's landing between 1.7 s and 1.8 s
    // after the click.
    world.RunFor(1.7);
    EXPECT_EQ(PlayerData::CurrencyAmount(), 500);
    EXPECT_EQ(panel->EarnedAmountText()->text(), "0") << "the earned text drained in 1 s";
    world.RunFor(0.1);
    EXPECT_EQ(PlayerData::CurrencyAmount(), 650) << "credited when the first coin lands";
    ASSERT_TRUE(world.RunUntil([&] { return completedAt >= 0; }, 5));
    const int coins = 8;
    // The first coin lands at 1.75 s, the other seven follow 0.05 s apart, and completion comes 1
    // s after the last: 1.75 + 0.35 + 1.0 = 3.1 s. The tolerance is four clock steps.
    EXPECT_NEAR(completedAt - clicked, 1.75 + 0.05 * (coins - 1) + 1.0, 0.04);
    // The same balance as after the first coin: the later coins are for show and add nothing.
    EXPECT_EQ(PlayerData::CurrencyAmount(), 650);
}

TEST_F(GameOverPanelTest, AdvertisingLayoutRejectCreditsThePlainAmountAndTheVideoTheMultipliedOne) {
    struct Case { bool reject; };
    // The same 100 coins are paid out by each way out of the advertising layout, with the currency
    // reset and a new panel for each pass.
    for (Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.reject ? "reject" : "rewarded video");
        PlayerData::SetCurrencyAmount(0);
        auto* panel = Build(true, true);
        Engine::LogCapture log;
        bool completed = false;
        panel->OpenPanel(std::make_shared<GameOverPanelParams>(true, 100, [&] { completed = true; }));
        ASSERT_TRUE(panel->RejectButton()->gameObject()->activeSelf());
        world.RunFor(1.0);
        EXPECT_EQ(panel->RejectButton()->transform()->localScale().x, 0.f) << "the way out shows up late";
        world.RunFor(1.4);
        EXPECT_NEAR(panel->RejectButton()->transform()->localScale().x, 1.f, 1e-4f);
        // The gauge sweeps: the amount shown changes and always is a field's factor times 100.
        std::set<int> amounts;
        // Sixty steps are 0.6 s of sweeping, enough to pass at least three different factors.
        for (int i = 0; i < 60; ++i) {
            world.Step();
            amounts.insert(panel->ResultEarnedAmount());
            EXPECT_EQ(panel->MultipliedAmountText()->text(), std::to_string(panel->ResultEarnedAmount()));
        }
        EXPECT_GE(amounts.size(), 3u);
        for (int a : amounts) EXPECT_TRUE(a >= 200 && a <= 500 && a % 100 == 0) << a;
        // Hold at a factor above 1.
        ASSERT_TRUE(world.RunUntil([&] { return panel->ResultEarnedAmount() >= 400; }, 2));
        // Waiting for 400 or more keeps the multiplied amount well apart from the plain 100, so
        // the two ways out cannot be mistaken for each other. The value is read before the press
        // because that is the amount the video has to pay.
        const int shown = panel->ResultEarnedAmount();
        if (c.reject) panel->RejectButton()->Press();
        else panel->ClaimButton()->Press();
        // Rejecting falls back to the plain amount within the press itself, long before any coin
        // lands.
        EXPECT_EQ(panel->ResultEarnedAmount(), c.reject ? 100 : shown);
        world.RunFor(0.2);
        EXPECT_EQ(panel->ResultEarnedAmount(), c.reject ? 100 : shown) << "the gauge has stopped";
        EXPECT_FALSE(panel->UiGroupWithAd().MultiplierArea->gameObject()->activeSelf());
        ASSERT_TRUE(world.RunUntil([&] { return completed; }, 5));
        EXPECT_EQ(PlayerData::CurrencyAmount(), c.reject ? 100 : shown);
        // The log line tells the paths apart: claiming goes through the rewarded video service,
        // rejecting never reaches it.
        EXPECT_EQ(log.Contains("RewardedVideo: no advertising SDK on this platform, reward granted"), !c.reject);
        Engine::DestroyImmediate(panel->gameObject());
    }
}

TEST_F(GameOverPanelTest, GaugeLeftOfTheFieldsTakesTheFirstFactorAndRightOfThemTheLast) {
    // The gauge's start and end are set to the same x, so the sweep has no length and the factor
    // depends on that x alone. -325 lies exactly midway between the first two positions, -390 and
    // -260, and gives 3.
    struct Case { float x; int factor; };
    // Fields are 130 units apart from x = -390; the last one is made x9 here to tell it apart.
    for (Case c : {Case{-450, 2}, Case{-395, 2}, Case{-325, 3}, Case{395, 9}, Case{450, 9}}) {
        SCOPED_TRACE(c.x);
        auto* panel = Build(true, false, [&](Engine::Json& f, Engine::Json& root) {
            f["MultiplierFields"].back()["MultiplierValue"] = 9;
            SetAnchoredX(Node(root, "AdGroup/MultiplierArea/GaugeStart"), c.x);
            SetAnchoredX(Node(root, "AdGroup/MultiplierArea/GaugeEnd"), c.x);
        });
        panel->OpenPanel(std::make_shared<GameOverPanelParams>(true, 10, nullptr));
        // Read once the multiplier area has expanded (collapsed, every field stands at its centre).
        world.RunFor(0.7);
        EXPECT_EQ(panel->ResultEarnedAmount(), c.factor * 10);
        // The label follows the edited value, so the field texts come from the settings and not
        // from text stored in the template.
        EXPECT_EQ(panel->MultiplierFields().back().FieldText->text(), "x9");
        Engine::DestroyImmediate(panel->gameObject());
    }
}

TEST_F(GameOverPanelTest, FacesShowTheResultAndALostLevelStillPaysOut) {
    struct Case { bool won; const char* message; };
    for (Case c : {Case{true, "LEVEL 1\nCOMPLETED!"}, Case{false, "TRY\nAGAIN"}}) {
        SCOPED_TRACE(c.message);
        PlayerData::SetCurrencyAmount(0);
        auto* panel = Build(false, false);
        bool completed = false;
        OpenAndSettle(panel, c.won, 120, [&] { completed = true; });
        EXPECT_EQ(panel->LevelCompleteMessage()->text(), c.message);
        EXPECT_TRUE(panel->EmojiArea()->gameObject()->activeSelf());
        EXPECT_FALSE(panel->LeaderboardTableElement()->gameObject()->activeSelf());
        EXPECT_FLOAT_EQ(panel->EmojiArea()->anchoredPosition().y, 50.f);
        EXPECT_EQ(panel->EmojiImage()->sprite(), c.won ? panel->VictoryEmoji() : panel->DefeatEmoji());
        EXPECT_NE(panel->VictoryEmoji(), panel->DefeatEmoji());
        EXPECT_EQ(panel->EmojiBackground()->activeSelf(), c.won);
        if (c.won) {
            // A full turn every 5.75 s, on and on.
            const float before = panel->EmojiBackground()->transform()->localEulerAngles().z;
            world.RunFor(5.75 / 4);
            const float after = panel->EmojiBackground()->transform()->localEulerAngles().z;
            // A quarter of the turn time should add 90 degrees. Adding 720 keeps the remainder
            // positive when the angle wraps: from 350 to 80 gives 450, and 450 modulo 360 is 90.
            // One clock step turns it by about 0.6 degrees, well within the tolerance.
            EXPECT_NEAR(std::fmod(after - before + 720.f, 360.f), 90.f, 2.f);
        }
        panel->ClaimButton()->Press();
        ASSERT_TRUE(world.RunUntil([&] { return completed; }, 5));
        EXPECT_EQ(PlayerData::CurrencyAmount(), 120);
        Engine::DestroyImmediate(panel->gameObject());
    }
}

// One panel is opened three times, alternating won and lost, to separate what happens once from
// what must happen at each opening. The currency is not reset in between, so the balance adds up
// over the openings.
TEST_F(GameOverPanelTest, LaterOpeningsSkipTheOneTimeSetUpButReplayTheDrop) {
    PlayerData::SetCurrencyAmount(0);
    auto* panel = Build(true, true);
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        int completed = 0;
        panel->OpenPanel(std::make_shared<GameOverPanelParams>(opening % 2 == 1, 50, [&] { ++completed; }));
        EXPECT_EQ(panel->SetUpCount(), 1);
        EXPECT_FLOAT_EQ(panel->TopArea()->anchoredPosition().y, 225.f) << "drops again";
        for (auto* t : panel->ShrinkedElements()) EXPECT_EQ(t->localScale().x, 0.f);
        // Only the first opening hides the reject button for 2 s.
        EXPECT_EQ(panel->RejectButton()->transform()->localScale().x, opening == 1 ? 0.f : 1.f);
        ASSERT_TRUE(world.RunUntil([&] { return panel->RejectButton()->IsInteractable(); }, 2));
        // On the first opening the reject button can be interactable while still scaled to zero.
        // The extra time lets it appear before it is pressed.
        world.RunFor(2.5);
        panel->RejectButton()->Press();
        panel->RejectButton()->Press(); // hidden and inert: one payout per opening
        ASSERT_TRUE(world.RunUntil([&] { return completed > 0; }, 5));
        // Leaves time for a second completion, if the second press had started one, to show up in
        // the count.
        world.RunFor(1);
        EXPECT_EQ(completed, 1);
        // If the set-up added its click listener again at each opening, the second round would pay
        // twice and the balance would be above 100.
        EXPECT_EQ(PlayerData::CurrencyAmount(), 50 * opening) << "one listener, one credit";
        panel->ClosePanel();
        EXPECT_FALSE(panel->gameObject()->activeSelf());
        // Closing already puts the top area back at its starting height, ready for the next drop.
        EXPECT_FLOAT_EQ(panel->TopArea()->anchoredPosition().y, 225.f);
    }
}

TEST_F(GameOverPanelTest, OpeningWithoutItsParametersLeavesThePanelClosed) {
    ZaltroLog::ZalLog::DebugModeScope debug(true);
    Engine::LogCapture log;
    auto* panel = Build(false, true);
    // The parameters name the right panel but are of the base type, without a result or an amount,
    // so the panel has nothing to show and must refuse.
    panel->OpenPanel(std::make_shared<ZaltroNavigation::Models::PanelParams>("GameOverPanel"));
    EXPECT_TRUE(log.Contains("Panel params required for opening the GameOverPanel."));
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    // A refused opening must not use up the one-time set-up, or the next valid opening would go
    // without it.
    EXPECT_EQ(panel->SetUpCount(), 0);
}

// Nothing here presses a button: the round can complete only through the bot that the request
// switches on. The request is made before the panel's first opening.
TEST_F(GameOverPanelTest, AutoplayTapsTheClaimButtonThroughThePointerOncePerOpening) {
    CpiTemplate::Game::Scripts::AutoplayBot::RequestForRun(true);
    PlayerData::SetCurrencyAmount(0);
    auto* panel = Build(false, true);
    for (int opening = 1; opening <= 2; ++opening) {
        bool completed = false;
        panel->OpenPanel(std::make_shared<GameOverPanelParams>(true, 70, [&] { completed = true; }));
        ASSERT_TRUE(world.RunUntil([&] { return completed; }, 8));
        EXPECT_EQ(PlayerData::CurrencyAmount(), 70 * opening);
        auto* bot = panel->GetComponent<Game::Scripts::Views::GameOverAutoplay>();
        ASSERT_NE(bot, nullptr);
        // The bot's counter runs on across openings, so it equals the opening number when there is
        // exactly one tap in each.
        EXPECT_EQ(bot->Taps(), opening);
        panel->ClosePanel();
    }
}

namespace {
// A frame as rows of pixels with four bytes each, red, green and blue first. In a frame 100 wide,
// pixel (3, 2) starts at byte (2 * 100 + 3) * 4 = 812. The cast makes the product 64-bit on 64-bit
// platforms, and callers must keep x and y inside the frame.
struct Shot {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};
} // namespace

TEST_F(GameOverPanelTest, OffscreenFrameShowsTheTableRowsAndTheClaimButton) {
    GR_REQUIRE_GL();
    auto* panel = Build(false, true);
    OpenAndSettle(panel, true, 150);
    world.RunFor(3); // the climb ends
    world.Step();
    Shot s;
    s.w = Engine::Screen::width();
    s.h = Engine::Screen::height();
    ASSERT_TRUE(Engine::Graphics::device().ReadPixels(nullptr, 0, 0, s.w, s.h, s.px));
    const auto file = world.dataDir() / "gameover.png";
    EXPECT_TRUE(Engine::ScreenCapture::CaptureNow(file.string()));
    EXPECT_TRUE(std::filesystem::exists(file));

    // The claim button's green at its centre.
    Engine::Rect button = panel->ClaimButton()->GetComponent<Engine::RectTransform>()->screenRect();
    // Taken halfway across the button but only 6 pixels in from its y edge. Moving or restyling
    // the button can therefore change this colour even when the click still works.
    const uint8_t* c = s.at(static_cast<int>(button.center().x), static_cast<int>(button.y + 6));
    EXPECT_GT(c[1], 120);
    EXPECT_LT(c[0], 120);
    // Every row: lighter than the dimmed screen around the table, with bright text glyphs in it.
    auto rows = panel->LeaderboardTableElement()->CompetitorsFrame()->CompetitorElements();
    ASSERT_EQ(rows.size(), 5u);
    for (auto* row : rows) {
        Engine::Rect r = row->SelfRectTransform()->screenRect();
        int bright = 0;
        // One pixel is left out along each side, so that the border and the neighbouring rows do
        // not count as text.
        for (int y = static_cast<int>(r.yMin()) + 1; y < static_cast<int>(r.yMax()) - 1; ++y)
            for (int x = static_cast<int>(r.xMin()) + 1; x < static_cast<int>(r.xMax()) - 1; ++x) {
                const uint8_t* p = s.at(x, y);
                // Nearly white in all three channels means text. The low threshold of 20 pixels
                // shows that glyphs were drawn without tying the test to their exact shape.
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++bright;
            }
        EXPECT_GT(bright, 20) << row->gameObject()->Name() << " " << row->PositionText()->text();
    }
}
