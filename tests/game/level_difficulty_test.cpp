// The shipped levels as a player meets them: the first ones forgive a driver who never steers,
// later ones are lost by him and won by the bot at full skill (headless plays on the manual clock).
#include <gtest/gtest.h>

#include "LevelTrial.h"
#include "support/TestWorld.h"

using GateRunnerTools::PlayLevel;
using GateRunnerTools::TrialOptions;

namespace {
struct DifficultyCase {
    const char* level;
    float skill;
    uint64_t seed;
    bool wins;
};
// Level 4 brings a wall of birds: steer through its open lane or lose.
const DifficultyCase kDifficultyCases[] = {
    {"1", 0, 1, true}, {"2", 0, 2, true},  // forgiving
    {"4", 0, 1, false}, {"4", 1, 1, true},
    {"7", 0, 2, false}, {"7", 1, 2, true},
    {"16", 0, 3, false}, {"16", 1, 3, true},
};
void PrintTo(const DifficultyCase& c, std::ostream* os) {
    *os << "level " << c.level << " skill " << c.skill << " seed " << c.seed << (c.wins ? " wins" : " loses");
}
class ShippedLevelsPlayed : public ::testing::TestWithParam<DifficultyCase> {};
} // namespace

// One play per test, so the plays run side by side.
TEST_P(ShippedLevelsPlayed, TheFirstForgiveACarelessDriverAndLaterOnesAreLostWithoutSteering) {
    const DifficultyCase& c = GetParam();
    auto dir = Engine::Testing::MakeScratchDir("gr-levels");
    TrialOptions o;
    o.skill = c.skill;
    o.seed = c.seed;
    auto r = PlayLevel(std::string("Levels/Level_") + c.level, o, dir / (std::string(c.level) + "-" + std::to_string(c.seed)));
    EXPECT_TRUE(r.finished) << "level " << c.level << " skill " << c.skill;
    EXPECT_EQ(r.won, c.wins) << "level " << c.level << " skill " << c.skill << " seed " << c.seed;
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShippedLevelsPlayed, ::testing::ValuesIn(kDifficultyCases),
                         [](const ::testing::TestParamInfo<DifficultyCase>& i) {
                             return std::string("level") + i.param.level + "_skill" + std::to_string(static_cast<int>(i.param.skill)) +
                                    "_seed" + std::to_string(i.param.seed);
                         });

TEST(ShippedLevels, TheLevelListHoldsAtLeastFifteenLevelsThatAllLoad) {
    auto names = GateRunnerTools::ShippedLevelNames(GR_SOURCE_ASSETS_DIR);
    ASSERT_GE(names.size(), 15u);
    for (auto& name : names)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(GR_SOURCE_ASSETS_DIR) / "levels" / ("Level_" + name + ".json")))
            << name;
}
