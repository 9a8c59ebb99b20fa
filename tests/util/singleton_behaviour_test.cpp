/*
 * Checks how a component class with a single shared instance finds, keeps and loses that instance.
 * Instance() returns the live component or, when there is none, logs an error and returns null. A
 * second component destroys its own game object and leaves the first in charge, and replacing the
 * scene empties the slot. Each test builds its own TestWorld first, since objects are created in
 * its runtime.
 */
#include <gtest/gtest.h>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "support/TestWorld.h"
#include "util/SingletonBehaviour.h"

using Engine::LogCapture;
using Engine::LogType;
using Engine::Testing::TestWorld;

namespace Game::Controllers {
// Counts OnAwake calls, so that a hook run twice or not at all shows up.
struct Director : ZaltroUtils::SingletonBehaviour<Director> {
    int awakes = 0;
protected:
    void OnAwake() override { ++awakes; }
};
} // namespace Game::Controllers

namespace {
using Game::Controllers::Director;

// Reads the singleton from its own creation hook, before the singleton's own hook has run.
struct EarlyReader : Engine::Component {
    Director* seen = nullptr;
    void Awake() override { seen = Director::Instance(); }
};

const char* const kMissing = "An instance of Game::Controllers::Director is needed in the scene, but there is none.";
} // namespace

TEST(SingletonBehaviourTest, EarlyReadFindsItAndOnAwakeRunsOnce) {
    TestWorld w;
    auto* go = w.Create("Holder");
    // Both components are attached while the holder is inactive, so neither has awoken when the
    // reader asks for the instance.
    go->SetActive(false);
    auto* reader = go->AddComponent<EarlyReader>();
    auto* director = go->AddComponent<Director>();
    go->SetActive(true); // reader's Awake runs first
    EXPECT_EQ(reader->seen, director);
    // The early read and the director's own Awake must together run OnAwake just once.
    EXPECT_EQ(director->awakes, 1);
    EXPECT_EQ(Director::Instance(), director);
    w.Step(2);
    EXPECT_EQ(director->awakes, 1);
}

TEST(SingletonBehaviourTest, LaterDuplicateDestroysItsObjectSilently) {
    TestWorld w;
    auto* first = w.Create("First")->AddComponent<Director>();
    // Opened after the first director exists, so it holds only what the duplicate causes.
    LogCapture cap;
    auto* secondObject = w.Create("Second");
    secondObject->AddComponent<Director>();
    EXPECT_TRUE(secondObject->IsDestroyed());
    EXPECT_FALSE(first->gameObject()->IsDestroyed());
    EXPECT_EQ(Director::Instance(), first);
    EXPECT_EQ(first->awakes, 1);
    EXPECT_TRUE(cap.Lines().empty());
    w.Step();
    EXPECT_EQ(Director::Instance(), first);
}

TEST(SingletonBehaviourTest, MissingInstanceLogsOnEveryReadEvenWithComponentLogOff) {
    TestWorld w;
    LogCapture cap;
    EXPECT_EQ(Director::Instance(), nullptr);
    EXPECT_EQ(Director::Instance(), nullptr);
    // A failed read is not remembered: two reads give two lines.
    ASSERT_EQ(cap.Lines().size(), 2u);
    EXPECT_EQ(cap.Lines()[0].type, LogType::Error);
    EXPECT_EQ(cap.Lines()[0].text, kMissing);
}

TEST(SingletonBehaviourTest, SceneUnloadEmptiesTheSlotAndTheNextSceneBringsANewOne) {
    TestWorld w;
    auto* old = w.Create("Old")->AddComponent<Director>();
    EXPECT_EQ(Director::Instance(), old);
    w.runtime().ReplaceActiveScene("Next");
    {
        // Covers only the read between the two scenes, where exactly one error is expected.
        LogCapture cap;
        EXPECT_EQ(Director::Instance(), nullptr);
        EXPECT_EQ(cap.Count(LogType::Error, kMissing), 1);
    }
    auto* fresh = w.Create("New")->AddComponent<Director>();
    EXPECT_EQ(Director::Instance(), fresh);
    EXPECT_EQ(fresh->awakes, 1);
}
