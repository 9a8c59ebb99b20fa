// Bad content files: a level or the first scene with a field that is missing, of the wrong kind or
// out of range fails with one line naming the file, the field and why. The first scene stops the
// start (exit 1); a level is skipped and the next one of the list plays. Damaged stores through the
// real binary: the game starts, the damaged store from defaults, the other keeps its values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "game/GameComponents.h"
#include "game/GameplayComponents.h"
#include "game/InGameController.h"
#include "game/LevelBehaviour.h"
#include "game/PlayerData.h"
#include "game/track/LevelBuilder.h"
#include "platform/core/Debug.h"
#include "platform/json/Json.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"
#include "platform/resources/Resources.h"
#include "support/ProcessRun.h"
#include "support/TestWorld.h"

using CpiTemplate::Game::Scripts::LevelData;
using Engine::Json;
using Engine::LogCapture;
using Engine::LogType;

namespace {

// The tests read this source folder directly, and edits go to copies of it, so a damaged level or
// scene never lands in the game's own assets.
const std::filesystem::path kAssets = GR_SOURCE_ASSETS_DIR;

Json ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    return Json::parse(in);
}

void WriteJson(const std::filesystem::path& file, const Json& j) {
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before a loader or a child process opens it. An existing file of that name is
    // replaced.
    std::ofstream(file) << j.dump(1);
}

// Hands back a reference into `level`, so damage done through it changes the document that is
// later read or written out. Throwing when no entry matches keeps a fault from being applied to
// nothing.
Json& BuilderOf(Json& level) {
    for (Json& c : level["components"])
        if (c["type"] == "LevelBuilder") return c;
    throw std::runtime_error("no LevelBuilder");
}

// One way to spoil a level and the error expected for it. `field` must open the message, while
// `why` may stand anywhere in it.
struct LevelFault {
    const char* name;
    std::function<void(Json&)> damage; // applied to the LevelBuilder entry of Level_1
    const char* field;                 // the field the one error line names
    const char* why;
};

// LevelSkipTest picks rows 3, 8 and 15 by index, so a row added before them changes what it tests.
// The edits lean on the content of Level_1: it needs coins, obstacles, pads, gates and at least
// three worlds. The row that never ends asks for 900000 / 0.001, or 900 million coins, which has
// to be refused by its count.
const LevelFault kLevelFaults[] = {
    {"track missing", [](Json& b) { b.erase("track"); }, "track", "is missing"},
    {"track point of two numbers", [](Json& b) { b["track"][3] = Json::array({1, 2}); }, "track[3]", "must be a point"},
    {"track point repeated", [](Json& b) { b["track"][2] = b["track"][1]; }, "track[2]", "repeats the point"},
    {"spacing as text", [](Json& b) { b["worldSpacing"] = "far"; }, "worldSpacing", "must be a number"},
    {"spacing negative", [](Json& b) { b["worldSpacing"] = -5; }, "worldSpacing", "above 0"},
    {"finish blocks fractional", [](Json& b) { b["finishBlocks"] = 2.5; }, "finishBlocks", "whole number"},
    {"coin lane off the road", [](Json& b) { b["coins"][0]["x"] = 7; }, "coins[0].x", "from -2 to 2"},
    {"coin row without step", [](Json& b) { b["coins"][0] = Json{{"from", 10}, {"to", 20}, {"step", 0}}; }, "coins[0].step", "above 0"},
    {"coin row that never ends", [](Json& b) { b["coins"][0] = Json{{"from", 0}, {"to", 900000}, {"step", 0.001}}; },
     "coins[0]", "more than"},
    {"row backwards", [](Json& b) { b["coins"][0] = Json{{"from", 50}, {"to", 10}, {"step", 2}}; }, "coins[0].to", "from 50"},
    {"obstacle without distance", [](Json& b) { b["obstacles"][0].erase("distance"); }, "obstacles[0].distance", "is missing"},
    {"obstacle of an unknown type", [](Json& b) { b["obstacles"][0]["type"] = "Piano"; }, "obstacles[0].type", "is not one of"},
    {"pad boost as a number", [](Json& b) { b["pads"][0]["boost"] = 20; }, "pads[0].boost", "must be a string"},
    {"gate as text", [](Json& b) { b["gates"][0] = "soon"; }, "gates[0]", "must be a distance"},
    {"gate override zero", [](Json& b) { b["gates"][0] = Json{{"distance", 100}, {"overrideDistance", 0}}; },
     "gates[0].overrideDistance", "above 0"},
    {"odd number of worlds", [](Json& b) { b["worlds"].erase(b["worlds"].size() - 1); }, "worlds", "even number"},
    {"a world twice", [](Json& b) { b["worlds"][1]["world"] = b["worlds"][0]["world"]; }, "worlds[1].world", "listed twice"},
    {"unknown world", [](Json& b) { b["worlds"][0]["world"] = "Boat"; }, "worlds[0].world", "is not a world"},
    {"speed zero", [](Json& b) { b["worlds"][2]["speed"] = 0; }, "worlds[2].speed", "above 0"},
    {"colour channel beyond 1", [](Json& b) { b["worlds"][0]["skyTop"] = Json::array({2, 0, 0}); }, "worlds[0].skyTop[0]",
     "from 0 to 1"},
    {"start world not in the level", [](Json& b) {
         // Two entries go, not one, so the number of worlds stays even and the even-number rule is
         // not what fails.
         b["worlds"].erase(b["worlds"].size() - 1);
         b["worlds"].erase(b["worlds"].size() - 1);
         b["startWorld"] = "Sport";
         // Renaming a Sport entry that is still there makes the start world absent whichever two
         // entries were erased. Plane must not be among the remaining worlds as well, or the list
         // would hold it twice, which is a fault of its own.
         for (auto& w : b["worlds"]) if (w["world"] == "Sport") w["world"] = "Plane";
     }, "startWorld", "is not one of the level's worlds"},
};

// Also the baseline for the fault table: Level_1 reads without error as shipped, so a failure in
// the next test comes from the damage.
TEST(LevelFileTest, EveryShippedLevelReads) {
    for (auto& e : std::filesystem::directory_iterator(kAssets / "levels")) {
        if (e.path().extension() != ".json") continue;
        SCOPED_TRACE(e.path().string());
        Json level = ReadJson(e.path());
        LevelData d;
        std::string error;
        EXPECT_TRUE(LevelData::FromJson(BuilderOf(level), d, &error)) << error;
    }
}

TEST(LevelFileTest, ABrokenFieldIsNamedWithTheReason) {
    for (const auto& c : kLevelFaults) {
        SCOPED_TRACE(c.name);
        // Read afresh for each row, so one row's damage never carries over to the next.
        Json level = ReadJson(kAssets / "levels/Level_1.json");
        c.damage(BuilderOf(level));
        LevelData d;
        std::string error;
        ASSERT_FALSE(LevelData::FromJson(BuilderOf(level), d, &error));
        // A match at position 0 means the message starts with the field. That alone would let
        // "worlds[1].world" pass for "worlds", so the reason is checked as well.
        EXPECT_EQ(error.rfind(c.field, 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

// A broken level in the list is skipped with one line naming its file, field and why, and the next
// level plays; the player's level is not changed by it.
class LevelSkipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The errors are provoked on purpose and would only clutter the test output; the test
        // reads them through LogCapture instead.
        Engine::Debug::SetStderrEnabled(false);
        Game::Scripts::Controllers::RegisterGameComponents();
        CpiTemplate::Game::Scripts::RegisterGameplayComponents();
        // The copy lives in the data directory of `world`, which is a member and so already exists
        // when SetUp runs.
        assets = world.dataDir() / "assets";
        std::filesystem::create_directories(assets);
        std::filesystem::copy(kAssets / "models", assets / "models", std::filesystem::copy_options::recursive);
        std::filesystem::copy(kAssets / "levels", assets / "levels", std::filesystem::copy_options::recursive);
        Engine::Resources::SetAssetsRoot(assets);
        ASSERT_TRUE(Engine::ProtectedPrefs::Open(world.dataDir()));
        Plugins::KelStats::PlayerStats::Initialize(Game::Scripts::Models::PlayerData::Stats());
    }
    // The assets root is static and outlives the fixture, so it is cleared here to keep later
    // tests in this process from looking into this test's copy.
    void TearDown() override { Engine::Resources::SetAssetsRoot({}); }
    Engine::Testing::TestWorld world{0.02};
    std::filesystem::path assets;
};

TEST_F(LevelSkipTest, ABrokenLevelIsSkippedAndTheNextOnePlays) {
    // Row 3 is a wrong kind (`worldSpacing`), row 8 a coin row that is too long (`coins[0]`) and
    // row 15 a rule over a whole list (`worlds`).
    for (const auto& c : {kLevelFaults[3], kLevelFaults[8], kLevelFaults[15]}) {
        SCOPED_TRACE(c.name);
        Json level = ReadJson(kAssets / "levels/Level_1.json");
        c.damage(BuilderOf(level));
        WriteJson(assets / "levels/Level_Broken.json", level);

        auto* go = world.Create("InGameController");
        // Kept inactive until SetLevels has run, so the controller does not become active before
        // it has its level list.
        go->SetActive(false);
        auto* inGame = go->AddComponent<Game::Scripts::Controllers::InGameController>();
        inGame->SetLevels({"Broken", "2"});
        go->SetActive(true);
        // Created anew in each round and before Initialize, so the exact counts below cover this
        // round's load and nothing from earlier rounds.
        LogCapture log;
        inGame->Initialize(nullptr);
        world.Step(2);
        ASSERT_NE(inGame->CurrentLevel(), nullptr);
        EXPECT_EQ(inGame->CurrentLevel()->gameObject()->Name(), "Level_2");
        auto* builder = inGame->CurrentLevel()->GetComponent<CpiTemplate::Game::Scripts::LevelBuilder>();
        ASSERT_NE(builder, nullptr);
        EXPECT_TRUE(builder->IsValid());
        const std::string file = (assets / "levels/Level_Broken.json").string();
        EXPECT_EQ(log.Count(LogType::Error, file), 1) << "one line names the file";
        // The trailing space ends the field name: "coins[0] " does not match a message about
        // "coins[0].step".
        EXPECT_EQ(log.Count(LogType::Error, std::string(c.field) + " "), 1);
        EXPECT_EQ(log.Count(LogType::Error, "is skipped; loading Levels/Level_2"), 1);
        // Disposed and destroyed at once, so the next round starts without this controller and its
        // level.
        inGame->Dispose();
        Engine::DestroyImmediate(go);
    }
}

#ifdef GR_GATERUNNER_BIN
// An assets folder that is the game's own but for one damaged file.
std::filesystem::path AssetsCopy(const std::filesystem::path& dir) {
    // The recursive copy creates `dir` itself but not the folders above it, so those have to exist
    // first.
    std::filesystem::create_directories(dir.parent_path());
    std::filesystem::copy(kAssets, dir, std::filesystem::copy_options::recursive);
    return dir;
}

// Runs the real program without a network service. Assets and data are separate arguments, so
// several runs can share one data directory and find the stores the previous run left.
Engine::Testing::ProcessRun Game(const std::filesystem::path& assets, const std::filesystem::path& data,
                                 std::vector<std::string> extra) {
    std::vector<std::string> args = {"--headless", "--offline", "--fixed-dt", "0.02", "--data-dir", data.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Engine::Testing::RunProcess(GR_GATERUNNER_BIN, args, {{"GR_ASSETS_DIR", assets.string()}});
}

struct SceneFault {
    const char* name;
    std::function<void(Json&)> damage; // applied to Main.json
    const char* names;                 // what the failure line names besides the file
};

// Searches depth first, a node's own components before its children, and returns the first match
// or null. The pointer leads into `scene`, so writing through it edits the document; it must not
// be kept once the arrays around it change.
Json* ComponentOf(Json& scene, const std::string& type) {
    // A std::function rather than `auto`, because the lambda calls itself by name.
    std::function<Json*(Json&)> walk = [&](Json& node) -> Json* {
        if (auto cs = node.find("components"); cs != node.end() && cs->is_array())
            for (Json& c : *cs)
                if (c.value("type", "") == type) return &c;
        if (auto kids = node.find("children"); kids != node.end() && kids->is_array())
            for (Json& k : *kids)
                if (Json* f = walk(k)) return f;
        return nullptr;
    };
    for (Json& o : scene["objects"])
        if (Json* f = walk(o)) return f;
    return nullptr;
}

TEST(SceneFileTest, ABrokenFirstSceneStopsTheStartWithTheFileAndTheField) {
    const SceneFault faults[] = {
        {"position as text", [](Json& s) { s["objects"][0]["position"] = "up"; }, "'position'"},
        {"position out of range", [](Json& s) { s["objects"][0]["position"] = Json::array({0, 1e300, 0}); }, "out of range"},
        {"name as a number", [](Json& s) { s["objects"][0]["name"] = 5; }, "'name'"},
        {"unknown component", [](Json& s) { s["objects"][0]["components"].push_back(Json{{"type", "Teleporter"}}); },
         "Teleporter"},
        {"level list as a number", [](Json& s) { (*ComponentOf(s, "InGameController"))["_levelList"] = 5; }, "_levelList"},
        {"level list entry of the wrong kind", [](Json& s) { (*ComponentOf(s, "InGameController"))["_levelList"][1] = true; },
         "_levelList[1]"},
    };
    auto scratch = Engine::Testing::MakeScratchDir("gr-scene-fault");
    for (const auto& c : faults) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the array is the case's index, 0 for the first, which
        // gives each case its own assets and data.
        auto dir = scratch / std::to_string(&c - faults);
        auto assets = AssetsCopy(dir / "assets");
        Json scene = ReadJson(assets / "scenes/Main.json");
        // Two of the faults dereference this result unchecked, so a scene without the controller
        // must stop the test here.
        ASSERT_NE(ComponentOf(scene, "InGameController"), nullptr);
        c.damage(scene);
        WriteJson(assets / "scenes/Main.json", scene);
        // The frame limit ends the run quickly even if the damaged scene is wrongly accepted; the
        // exit code then shows it.
        auto r = Game(assets, dir / "data", {"--frames", "5"});
        EXPECT_EQ(r.exitCode, 1) << r.output;
        // The reason line: the file, the field and why.
        std::string reason;
        // The last line with this prefix wins. With the prefix at 120 and the line break at 180,
        // 60 characters are taken; without a line break the rest of the output is. If the prefix
        // never appears, `reason` stays empty and both checks below fail.
        for (size_t at = 0; (at = r.output.find("gaterunner: ", at)) != std::string::npos; at += 1)
            reason = r.output.substr(at, r.output.find('\n', at) - at);
        EXPECT_NE(reason.find((assets / "scenes/Main.json").string()), std::string::npos) << r.output;
        EXPECT_NE(reason.find(c.names), std::string::npos) << reason;
    }
    // The untouched copy starts and quits normally: the failures above are the damage's.
    auto assets = AssetsCopy(scratch / "sound" / "assets");
    auto r = Game(assets, scratch / "sound" / "data", {"--frames", "5"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::filesystem::remove_all(scratch);
}

enum class Damage { Garbage, Truncated, ZeroLength };

// A damaged store file between two runs of the real game: it starts (exit 0), says once which file
// it moved aside, and --dump-prefs shows the damaged store's keys gone and the other's kept.
TEST(StoreFileTest, TheGameStartsOverADamagedStoreFromDefaultsForThatStoreOnly) {
    // `lostKey` must disappear with the damaged file and `keptKey` belongs to the other store.
    // Damaging prefs.key costs the protected values although their database file is not touched.
    struct Case { const char* file; Damage damage; const char* lostKey; const char* keptKey; };
    const Case cases[] = {
        {"prefs.sqlite", Damage::Garbage, "gmSessionDuration", "CurrencyAmount"},
        {"prefs.sqlite", Damage::Truncated, "gmSessionDuration", "CurrencyAmount"},
        {"protected-prefs.sqlite", Damage::Garbage, "CurrencyAmount", "gmSessionDuration"},
        {"prefs.key", Damage::ZeroLength, "CurrencyAmount", "gmSessionDuration"},
        {"prefs.key", Damage::Garbage, "CurrencyAmount", "gmSessionDuration"},
    };
    auto scratch = Engine::Testing::MakeScratchDir("gr-store-fault");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(static_cast<int>(c.damage)));
        auto data = scratch / std::to_string(&c - cases);
        // A played stretch fills both stores (coins and level in the protected one, GM state in the other).
        auto played = Game(kAssets, data, {"--autoplay", "--seed", "3", "--seconds", "40"});
        ASSERT_EQ(played.exitCode, 0) << played.output;
        auto before = Game(kAssets, data, {"--dump-prefs"});
        ASSERT_EQ(before.exitCode, 0);
        // Without this the later check that the key is gone would prove nothing.
        ASSERT_NE(before.output.find(c.lostKey), std::string::npos) << before.output;

        auto file = data / c.file;
        // Taken before the file is opened below, since opening with trunc empties it.
        auto size = std::filesystem::file_size(file);
        // Garbage keeps the file's length but is at least 100 bytes: a 40-byte file becomes 100
        // '#' characters. Otherwise the file is cut, 8192 bytes to 4096 for Truncated and to 0 for
        // ZeroLength.
        if (c.damage == Damage::Garbage) std::ofstream(file, std::ios::trunc) << std::string(std::max<uintmax_t>(size, 100), '#');
        else std::filesystem::resize_file(file, c.damage == Damage::Truncated ? size / 2 : 0);

        // This dump is the first start over the damage, so its output holds both the message about
        // the file and the values left.
        auto after = Game(kAssets, data, {"--dump-prefs"});
        EXPECT_EQ(after.exitCode, 0) << after.output;
        // The quotes make this match the whole key as it is printed, not part of a longer name.
        EXPECT_EQ(after.output.find(std::string("\"") + c.lostKey + "\""), std::string::npos) << after.output;
        EXPECT_NE(after.output.find(std::string("\"") + c.keptKey + "\""), std::string::npos) << after.output;
        size_t lines = 0;
        // Moving on by one after each hit finds the next one, so a message printed twice is
        // counted as 2 and fails.
        for (size_t at = 0; (at = after.output.find(file.string() + " cannot be read", at)) != std::string::npos; ++at) ++lines;
        EXPECT_EQ(lines, 1u) << after.output;
        // Only the start of the name is compared, because what follows ".corrupt-" is not fixed
        // here.
        bool kept = false;
        for (auto& e : std::filesystem::directory_iterator(data))
            kept |= e.path().filename().string().rfind(std::string(c.file) + ".corrupt-", 0) == 0;
        EXPECT_TRUE(kept) << "the damaged file is kept for inspection";

        // And the game plays on over the fresh store.
        auto again = Game(kAssets, data, {"--autoplay", "--seed", "3", "--seconds", "5"});
        EXPECT_EQ(again.exitCode, 0) << again.output;
    }
    std::filesystem::remove_all(scratch);
}
#endif

} // namespace
