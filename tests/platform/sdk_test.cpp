// The SDK stand-ins: every call lands in <data dir>/sdk-calls.jsonl in call order, and the
// Facebook stand-in completes its initialization on the next frame.
#include <gtest/gtest.h>

#include "platform/app/Application.h"
#include "platform/sdk/EngineAnalytics.h"
#include "platform/sdk/Facebook.h"
#include "platform/sdk/GameAnalytics.h"
#include "platform/sdk/SdkCallLog.h"
#include "support/TestWorld.h"

using namespace Engine;

TEST(SdkStandInTest, CallsAreAppendedToTheDataDirectoryLogInOrder) {
    Testing::TestWorld world;
    // Must come before the first call, because the log file is looked for in this directory below.
    Application::SetPersistentDataPath(world.dataDir());
    // An event sent before Initialize is still logged, with an empty id and initialized false; the
    // later one shows the difference.
    GameAnalytics::NewDesignEvent("Early");
    GameAnalytics::SetCustomId("77");
    GameAnalytics::Initialize();
    GameAnalytics::NewDesignEvent("FirstOpen");
    Json params = Json::object();
    // Set in the order b, a on purpose: the log must keep insertion order and not sort the keys.
    params["b"] = 2;
    params["a"] = "x";
    EXPECT_EQ(EngineAnalytics::CustomEvent("Ev", params), AnalyticsResult::Ok);
    // An empty event name is turned down and leaves no line, so six checked calls would be wrong:
    // five lines are expected.
    EXPECT_EQ(EngineAnalytics::CustomEvent("", params), AnalyticsResult::InvalidData);

    auto lines = SdkCallLog::ReadFile(world.dataDir() / SdkCallLog::FileName);
    ASSERT_EQ(lines.size(), 5u);
    struct Row { const char* sdk; const char* call; const char* args; };
    const Row expected[] = {
        {"GameAnalytics", "NewDesignEvent", R"({"eventName":"Early","customId":"","initialized":false})"},
        {"GameAnalytics", "SetCustomId", R"({"customId":"77"})"},
        {"GameAnalytics", "Initialize", R"({"customId":"77"})"},
        {"GameAnalytics", "NewDesignEvent", R"({"eventName":"FirstOpen","customId":"77","initialized":true})"},
        {"EngineAnalytics", "CustomEvent", R"({"eventName":"Ev","parameters":{"b":2,"a":"x"}})"},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        // Sequence numbers start at 1, so the line at index 0 has number 1.
        EXPECT_EQ(lines[i].seq, static_cast<long>(i + 1));
        EXPECT_EQ(lines[i].sdk, expected[i].sdk);
        EXPECT_EQ(lines[i].call, expected[i].call);
        EXPECT_EQ(lines[i].args.dump(), expected[i].args); // parameter order kept
    }
    // The list kept in memory must agree with what was written to the file.
    EXPECT_EQ(SdkCallLog::Calls().size(), 5u);
    EXPECT_EQ(SdkCallLog::CallsOf("GameAnalytics", "NewDesignEvent").size(), 2u);
}

TEST(SdkStandInTest, FacebookInitCompletesOnTheNextFrameWithTheConfiguredOutcome) {
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        Testing::TestWorld world;
        Facebook::SetStandInBehaviour({.initSucceeds = succeeds});
        int completions = 0;
        // Starts as the opposite of the expected result, so a callback that did not write it fails
        // the check below.
        bool initializedInCallback = !succeeds;
        Facebook::Init([&] {
            ++completions;
            initializedInCallback = Facebook::IsInitialized();
        });
        EXPECT_EQ(completions, 0); // never inside Init
        world.Step();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(initializedInCallback, succeeds);
        world.Step(3);
        EXPECT_EQ(completions, 1);
        // The completion is logged for a failed start as well, with initialized false. The count
        // is 1 in both rounds because the log starts over with the new world.
        auto done = SdkCallLog::CallsOf("Facebook", "InitCompleted");
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].args["initialized"], succeeds);
    }
}

TEST(SdkStandInTest, StateStartsOverWithEachRun) {
    {
        Testing::TestWorld world;
        Facebook::SetStandInBehaviour({.alreadyInitialized = true});
        GameAnalytics::SetCustomId("5");
        GameAnalytics::Initialize();
        Facebook::SetAdvertiserTrackingEnabled(true);
        bool shown = false;
        // The callback refers to a local of this block, so the screen has to be shown before the
        // block ends.
        Facebook::Init(nullptr, [&](bool s) { shown = s; });
        Facebook::ShowOwnScreen(true);
        // Checked without a step in between, so the callback must have run inside ShowOwnScreen.
        EXPECT_TRUE(shown);
        EXPECT_TRUE(Facebook::IsInitialized());
    }
    // The first world is destroyed by now, and what it left behind must not be visible here.
    Testing::TestWorld world;
    EXPECT_TRUE(SdkCallLog::Calls().empty());
    EXPECT_FALSE(GameAnalytics::IsInitialized());
    EXPECT_EQ(GameAnalytics::CustomId(), "");
    EXPECT_FALSE(Facebook::IsInitialized());
    EXPECT_FALSE(Facebook::AdvertiserTrackingEnabled());
    Facebook::ActivateApp();
    ASSERT_EQ(SdkCallLog::Calls().size(), 1u);
    // Numbering restarts at 1 along with the list and does not run on from the earlier world.
    EXPECT_EQ(SdkCallLog::Calls()[0].seq, 1);
}
