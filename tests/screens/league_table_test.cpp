/*
 * Checks how the league table turns a stored league and rank into a climb, and how country codes
 * find their flags. A table test stores a league index and rank, and UpdateLeaderboard then works
 * out the places gained and fills the rows; PlayUpdateAnimation scrolls them, and the new rank is
 * stored by that climb. ProgressUpdateCompleted marks the end of the climb, so the tests step the
 * world until it fires. Where a test needs a known gain, it supplies leagues whose smallest and
 * largest gain are equal. Tests that try several cases on one table call Reset before each new
 * update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "platform/app/Random.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/render/Texture.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "screens/gameover/EndLevelComponents.h"
#include "screens/leaderboard/CountryFlagsContainer.h"
#include "screens/leaderboard/LeaderboardTableElement.h"
#include "support/TestWorld.h"

using namespace CpiTemplate::ZaltroFakeLeaderboard;
using Game::Scripts::Models::CountryFlagsContainer;
using Game::Scripts::Models::PlayerData;
using Engine::Testing::TestWorld;
using UI::LeaderboardCompetitorElement;
using UI::LeaderboardTableElement;

namespace {

// The league table of the shipped end-of-level panel, on a fresh stat store.
class LeagueTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
        Plugins::KelStats::PlayerStats::Initialize(PlayerData::Stats());
        // The component types are registered before the template is loaded and instantiated,
        // because the table is then looked up as a component inside that copy.
        Game::Scripts::Views::RegisterEndLevelComponents();
        // A fixed seed makes the draws from Engine::Random repeat from run to run.
        Engine::Random::InitState(7);
        auto tmpl = Engine::Resources::Load("Ui/GameOverPanel");
        ASSERT_TRUE(tmpl);
        panel = Engine::Resources::Instantiate(tmpl);
        panel->SetActive(true);
        table = panel->GetComponentInChildren<LeaderboardTableElement>(true);
        ASSERT_NE(table, nullptr);
        // The table may sit inactive inside the panel, so it is switched on explicitly, and one
        // step passes before a test calls it.
        table->gameObject()->SetActive(true);
        world.Step();
    }

    // One league per (min, max) gain range, each with `players` places.
    void UseLeagues(std::vector<std::pair<int, int>> ranges, int players = 50) {
        // The place of a pair in the list is the league index kept in PlayerData. A pair such as
        // {4, 4} leaves 4 as the only possible draw, which is how the tests choose a gain.
        std::vector<Scripts::LeagueData> leagues;
        for (size_t i = 0; i < ranges.size(); ++i)
            leagues.push_back({"L" + std::to_string(i), players, ranges[i].first, ranges[i].second});
        table->SetLeagueData(leagues);
    }

    std::vector<LeaderboardCompetitorElement*> Rows() const { return table->CompetitorsFrame()->CompetitorElements(); }

    // Plays the climb to its end; returns the seconds from the start to ProgressUpdateCompleted.
    double Climb() {
        // The handler is attached before the climb starts, so the end cannot be missed, and
        // removed before returning because it holds a reference to the local done. The 10 s limit
        // leaves ample room: the longest climb timed here takes 3 s.
        bool done = false;
        auto token = table->ProgressUpdateCompleted.Subscribe([&] { done = true; });
        double start = Engine::Time::time();
        table->PlayUpdateAnimation();
        EXPECT_TRUE(world.RunUntil([&] { return done; }, 10));
        table->ProgressUpdateCompleted.Unsubscribe(token);
        return Engine::Time::time() - start;
    }

    TestWorld world{0.01};
    Engine::GameObject* panel = nullptr;
    LeaderboardTableElement* table = nullptr;
};

} // namespace

TEST_F(LeagueTableTest, FirstOpeningStartsAtTheLastPlaceOfTheFirstLeagueAndClimbs) {
    // An index of -1 means no league has been entered yet; the first update moves the player into
    // league 0.
    EXPECT_EQ(PlayerData::LeaderboardLeagueIndex(), -1);
    table->Initialize();
    table->UpdateLeaderboard();
    EXPECT_EQ(PlayerData::LeaderboardLeagueIndex(), 0);
    EXPECT_EQ(table->PlayerCurrentPosition(), table->LeagueData()[0].PlayerCount);
    // Rows below the last place stand for nobody and show empty.
    for (auto* row : Rows()) {
        const bool inLeague = row->Position <= table->LeagueData()[0].PlayerCount;
        EXPECT_EQ(row->NameText()->enabled(), inLeague) << row->Position;
        EXPECT_EQ(row->PositionText()->enabled(), inLeague) << row->Position;
    }
    // This test keeps the league data the table came with, so the gain is known only as a range
    // with both ends included.
    const int gain = table->ProgressAmount();
    EXPECT_GE(gain, table->LeagueData()[0].MINProgressAmount);
    EXPECT_LE(gain, table->LeagueData()[0].MAXProgressAmount);
    Climb();
    EXPECT_EQ(PlayerData::LeaderboardPosition(), table->LeagueData()[0].PlayerCount - gain);
    EXPECT_EQ(table->LeagueIndicatorText()->text(), table->LeagueData()[0].LeagueName + " LEAGUE");
}

TEST_F(LeagueTableTest, PlacesGainedStopAtPlaceOneAndPlaceThePlayersRow) {
    // rank is the stored place, draw the forced gain and gain what is left after stopping at place
    // 1, the smaller of draw and rank - 1: rank 5 with draw 8 gives 4. rowIndex counts from zero,
    // and firstFrame says whether the climb ends at place 1.
    struct Case { int rank, draw, gain, rowIndex; bool firstFrame; };
    const Case cases[] = {
        {5, 8, 4, 1, true},    // the draw would pass place 1
        {40, 5, 5, 2, false},  // ends far from the top: third row
        {3, 1, 1, 1, false},   // new place 2: second row
        {2, 6, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rank " + std::to_string(c.rank) + ", draw " + std::to_string(c.draw));
        // The second league is there so that the tested one is not the last, where place 1 would
        // count as the finished leaderboard.
        UseLeagues({{c.draw, c.draw}, {1, 1}});
        PlayerData::SetLeaderboardLeagueIndex(0);
        PlayerData::SetLeaderboardPosition(c.rank);
        // Reset drops what the previous case left in the table. The stored league and rank must be
        // in place before the update, which derives the gain from them.
        table->Reset();
        table->UpdateLeaderboard();
        EXPECT_EQ(table->ProgressAmount(), c.gain);
        auto* frame = table->CompetitorsFrame();
        EXPECT_EQ(frame->PlayerArrayPosition(), c.rowIndex);
        auto rows = Rows();
        // Before the climb the rows read in rank order around the player. For rank 40 on row index
        // 2 they are 38, 39, 40, 41 and so on; for rank 2 on row index 1 they start at 1.
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool isPlayer = static_cast<int>(i) == c.rowIndex;
            EXPECT_EQ(rows[i]->IsPlayer, isPlayer);
            // Consecutive ranks, the player's old rank on the player's row.
            EXPECT_EQ(rows[i]->Position, c.rank + static_cast<int>(i) - c.rowIndex);
            EXPECT_EQ(rows[i]->NameText()->text() == "YOU", isPlayer);
            EXPECT_EQ(rows[i]->OuterFrame()->gameObject()->activeSelf(), isPlayer);
        }
        auto* player = rows[static_cast<size_t>(c.rowIndex)];
        // The player's flag is the one stored under the code "row", not the default flag.
        EXPECT_EQ(player->CountryFlag()->sprite(), CountryFlagsContainer::Load("Ui/CountryFlags")->GetFlag("row"));
        Climb();
        EXPECT_EQ(PlayerData::LeaderboardPosition(), c.rank - c.gain);
        EXPECT_EQ(player->PositionText()->text(), "#" + std::to_string(c.rank - c.gain));
        // The row grows for the climb, so a scale of 1 at the end shows that it has shrunk back
        // completely.
        EXPECT_NEAR(player->transform()->localScale().x, 1.f, 1e-4f);
        // The first-place frame is a different picture from the other one.
        auto frameSprite = player->OuterFrame()->sprite();
        EXPECT_TRUE(frameSprite);
        // The two frame pictures are told apart by sprite name: the one for place 1 contains
        // FFD040. The check comes after the climb, so it depends on the new rank.
        EXPECT_EQ(frameSprite->name.find("FFD040") != std::string::npos, c.firstFrame);
    }
}

TEST_F(LeagueTableTest, PlaceOnePromotesToTheNextLeagueAtItsLastPlace) {
    table->SetLeagueData(Scripts::ReadLeagues(Engine::Json("Ui/Leagues")));
    ASSERT_EQ(table->LeagueData().size(), 5u);
    PlayerData::SetLeaderboardLeagueIndex(1);
    PlayerData::SetLeaderboardPosition(1);
    table->UpdateLeaderboard();
    // The league index is stored by the update itself, before any climb, while the rank in the
    // store still belongs to the old league.
    EXPECT_EQ(PlayerData::LeaderboardLeagueIndex(), 2);
    EXPECT_EQ(table->PlayerCurrentPosition(), table->LeagueData()[2].PlayerCount);
    // The new rank is stored only by the climb.
    EXPECT_EQ(PlayerData::LeaderboardPosition(), 1);
    using S = Scripts::LeagueIndicatorState;
    // With league 2 current, the badges below that index are passed and those above it are locked.
    const S expected[] = {S::Passed, S::Passed, S::Current, S::Locked, S::Locked};
    auto badges = table->LeagueIndicatorElements();
    ASSERT_EQ(badges.size(), 5u);
    for (size_t i = 0; i < badges.size(); ++i) EXPECT_EQ(badges[i]->State(), expected[i]) << i;
    EXPECT_EQ(table->LeagueIndicatorText()->text(), "GOLD LEAGUE");
    Climb();
    EXPECT_EQ(PlayerData::LeaderboardPosition(), table->LeagueData()[2].PlayerCount - table->ProgressAmount());
}

TEST_F(LeagueTableTest, PlaceOneOfTheLastLeagueNeverChangesAgain) {
    // A normal draw from this range would be at least 3, so the gain of 0 below can come only from
    // the finished state.
    UseLeagues({{3, 6}, {3, 6}});
    PlayerData::SetLeaderboardLeagueIndex(1);
    PlayerData::SetLeaderboardPosition(1);
    // Repeated openings with a Reset between them show that neither the rank nor the league creeps
    // on.
    for (int opening = 0; opening < 3; ++opening) {
        bool completed = false;
        auto token = table->ProgressUpdateCompleted.Subscribe([&] { completed = true; });
        table->UpdateLeaderboard();
        EXPECT_TRUE(table->IsLeaderboardCompleted());
        EXPECT_EQ(table->ProgressAmount(), 0);
        table->PlayUpdateAnimation();
        // Four seconds is longer than the longest climb, so a completion event would have arrived
        // by now if one had been started.
        world.RunFor(4);
        EXPECT_FALSE(completed) << "no climb plays";
        EXPECT_EQ(PlayerData::LeaderboardLeagueIndex(), 1);
        EXPECT_EQ(PlayerData::LeaderboardPosition(), 1);
        table->ProgressUpdateCompleted.Unsubscribe(token);
        table->Reset();
    }
}

TEST_F(LeagueTableTest, ClimbTimeGrowsWithThePlacesGained) {
    struct Case { int gain; float seconds; };
    // The expected time rises in a straight line from 0.5 s for one place to 2 s for twenty and
    // stays there. Eleven places give 0.5 + 10 * 1.5 / 19, about 1.29 s, and 35 places still take
    // 2 s.
    for (const Case& c : {Case{1, 0.5f}, Case{11, 0.5f + 10 * 1.5f / 19}, Case{20, 2.0f}, Case{35, 2.0f}}) {
        SCOPED_TRACE(c.gain);
        // 500 places and a start at 400 leave room for the largest gain, which ends at 365, so
        // stopping at place 1 never shortens a climb.
        UseLeagues({{c.gain, c.gain}, {1, 1}}, 500);
        PlayerData::SetLeaderboardLeagueIndex(0);
        PlayerData::SetLeaderboardPosition(400);
        table->Reset();
        table->UpdateLeaderboard();
        EXPECT_FLOAT_EQ(table->GetMovementTime(), c.seconds);
        // Grow 0.5 s, count and scroll for the climb time, shrink 0.5 s.
        EXPECT_NEAR(Climb(), 0.5 + c.seconds + 0.5, 0.03);
    }
}

TEST_F(LeagueTableTest, WrappedRowsComeBackAtTheTopWithARankNLower) {
    for (int gain : {1, 2, 4, 7, 13}) {
        SCOPED_TRACE("gain " + std::to_string(gain));
        UseLeagues({{gain, gain}, {1, 1}}, 500);
        PlayerData::SetLeaderboardLeagueIndex(0);
        PlayerData::SetLeaderboardPosition(300);
        table->Reset();
        table->UpdateLeaderboard();
        auto rows = Rows();
        const int n = static_cast<int>(rows.size());
        auto* frame = table->CompetitorsFrame();
        // Keyed by row object and not by index, because wrapping changes which row is at which
        // height. A row that never wraps has no entry in wraps and reads as 0.
        std::map<LeaderboardCompetitorElement*, int> start, margin, wraps;
        std::map<LeaderboardCompetitorElement*, std::string> lastName;
        std::vector<Engine::EventToken> tokens;
        for (int k = 0; k < n; ++k) {
            auto* row = rows[static_cast<size_t>(k)];
            start[row] = row->Position;
            // The start rank and margin are taken before the climb, since both describe the layout
            // the rows set out from.
            margin[row] = frame->GetCompetitorCycleMarginToPlayer(k);
            tokens.push_back(row->SentToTop.Subscribe([&, row](LeaderboardCompetitorElement* e) {
                ++wraps[row];
                // Arrives at the top of the band with fresh data.
                EXPECT_GT(e->SelfRectTransform()->anchoredPosition().y, 138.75f - 55.5f);
                EXPECT_FALSE(e->NameText()->text().empty());
            }));
        }
        Climb();
        // The handlers refer to this pass's local maps, so they are removed before the pass ends.
        for (int k = 0; k < n; ++k) rows[static_cast<size_t>(k)]->SentToTop.Unsubscribe(tokens[static_cast<size_t>(k)]);

        std::vector<LeaderboardCompetitorElement*> byHeight = rows;
        // Larger y is higher on screen, so index 0 becomes the top row.
        std::sort(byHeight.begin(), byHeight.end(), [](auto* a, auto* b) {
            return a->SelfRectTransform()->anchoredPosition().y > b->SelfRectTransform()->anchoredPosition().y;
        });
        for (int k = 0; k < n; ++k) {
            auto* row = byHeight[static_cast<size_t>(k)];
            // Every row ends on a row slot, and the window reads top to bottom in rank order.
            EXPECT_NEAR(row->SelfRectTransform()->anchoredPosition().y, 111.f - 55.5f * k, 0.05f);
            EXPECT_EQ(row->Position, byHeight[0]->Position + k);
            // The player's row does not follow the wrap rule; its rank simply drops by the gain
            // and is checked after the loop.
            if (row->IsPlayer) continue;
            // Each trip from the bottom to the top lowers a row's rank by n, the number of rows.
            // The margin, read from the frame before the climb, corrects for the player's row not
            // cycling with the others.
            EXPECT_EQ(row->Position, start[row] + margin[row] - n * wraps[row]);
            EXPECT_EQ(row->PositionText()->text(), "#" + std::to_string(row->Position));
        }
        EXPECT_EQ(frame->PlayerElement()->Position, 300 - gain);
    }
}

TEST(CountryFlagsTest, UnknownAndEmptyCodesFallBackToTheDefaultFlag) {
    TestWorld world;
    Engine::LogCapture log;
    auto flags = CountryFlagsContainer::Load("Ui/CountryFlags");
    ASSERT_TRUE(flags);
    ASSERT_TRUE(flags->DefaultFlag());
    EXPECT_TRUE(flags->Flags().ContainsKey("row"));
    // "row" has a picture of its own, so a match with the default flag would mean the lookup had
    // fallen through.
    EXPECT_NE(flags->GetFlag("row"), flags->DefaultFlag());
    EXPECT_EQ(flags->GetFlag("FR"), flags->GetFlag("fr"));
    EXPECT_NE(flags->GetFlag("fr"), flags->DefaultFlag());
    // An unknown code falls back without the empty-code message. The log is therefore checked
    // before the empty code is tried, which does write it.
    EXPECT_EQ(flags->GetFlag("zz"), flags->DefaultFlag());
    EXPECT_FALSE(log.Contains("Country Code is NULL or EMPTY!!!"));
    EXPECT_EQ(flags->GetFlag(""), flags->DefaultFlag());
    EXPECT_TRUE(log.Contains("Country Code is NULL or EMPTY!!!"));
    // The pick is random, so it is repeated; each code returned must be a key of the flag table.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(flags->Flags().ContainsKey(flags->GetRandomCountryCode()));
    // Flags are painted pictures of their own: France has three vertical bands.
    auto fr = flags->GetFlag("fr");
    auto* tex = dynamic_cast<Engine::Texture2D*>(fr->texture.get());
    ASSERT_NE(tex, nullptr);
    // One pixel is sampled in each band at the same height: blue on the left, white in the middle,
    // red on the right. Low blue in the last sample rules out white there.
    EXPECT_GT(tex->GetPixel(1, 8).b, 0.5f);
    EXPECT_GT(tex->GetPixel(12, 8).g, 0.9f);
    EXPECT_GT(tex->GetPixel(22, 8).r, 0.9f);
    EXPECT_LT(tex->GetPixel(22, 8).b, 0.3f);
}

TEST_F(LeagueTableTest, NoTwoRowsReadTheSameRankAtAnyFrameOfTheClimb) {
    for (int gain : {1, 2, 3, 4, 7, 13}) {
        SCOPED_TRACE("gain " + std::to_string(gain));
        UseLeagues({{gain, gain}, {1, 1}}, 500);
        PlayerData::SetLeaderboardLeagueIndex(0);
        PlayerData::SetLeaderboardPosition(300);
        table->Reset();
        table->UpdateLeaderboard();
        bool done = false;
        auto token = table->ProgressUpdateCompleted.Subscribe([&] { done = true; });
        table->PlayUpdateAnimation();
        int frames = 0;
        // The frame limit ends the loop if the climb never completes; done is then still false and
        // the check after the loop fails.
        while (!done && frames < 1000) {
            world.Step();
            ++frames;
            // Counts by the text on screen and not by Position, so a label that lags behind its
            // row is caught too. Disabled labels show nothing and are left out.
            std::map<std::string, int> shown;
            for (auto* row : Rows())
                if (row->PositionText()->enabled()) ++shown[row->PositionText()->text()];
            for (auto& [text, count] : shown) EXPECT_EQ(count, 1) << text << " at frame " << frames;
            // While it climbs the player's row (background and frame) is not clipped by the
            // window, so its growth shows over the window's edges; the other rows are.
            if (!done)
                for (auto* row : Rows()) {
                    Engine::Rect clip;
                    // ClipRectFor tells whether a mask applies to the graphic, so false is
                    // expected for the player's row and true for the others. The frame on which
                    // the climb completes is skipped, because clipping is expected back by then.
                    EXPECT_EQ(Engine::RectMask::ClipRectFor(row->Background(), clip), !row->IsPlayer) << "frame " << frames;
                }
            // Stops at the first bad frame instead of repeating the failure for the rest of the
            // climb. It leaves only the inner loop, so the handler, which refers to done, is still
            // removed below.
            if (HasFailure()) break;
        }
        table->ProgressUpdateCompleted.Unsubscribe(token);
        EXPECT_TRUE(done);
        Engine::Rect clip;
        EXPECT_TRUE(Engine::RectMask::ClipRectFor(table->CompetitorsFrame()->PlayerElement()->Background(), clip))
            << "clipped again after the climb";
        EXPECT_EQ(table->CompetitorsFrame()->PlayerElement()->PositionText()->text(), "#" + std::to_string(300 - gain));
        if (HasFailure()) break;
    }
}
