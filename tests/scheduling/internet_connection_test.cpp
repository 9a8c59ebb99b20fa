// The reachability watcher: immediate first reading, one polling routine, change events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/time/Time.h"
#include "scheduling/CoroutineController.h"
#include "support/TestWorld.h"
#include "scheduling/InternetConnectionController.h"

using Engine::NetworkReachability;
using Engine::Testing::TestWorld;
using ZaltroUtils::InternetConnectionController;

namespace {

// Overrides what the application reports as reachability, so a test can drop or restore the
// network at a chosen moment.
void SetReachability(NetworkReachability r) { Engine::Application::SetReachabilityOverride(r); }

// Finds the watcher by its owner's name, which is part of a derived key, so the method name
// needn't be known here. Routines without a key are not in this map and would not be counted.
size_t WatchRoutines() {
    size_t n = 0;
    for (const auto& [key, c] : ZaltroCoroutine::CoroutineController::Coroutines())
        if (key.find("InternetConnectionController") != std::string::npos) ++n;
    return n;
}

} // namespace

TEST(InternetConnectionTest, InitializeReadsAtOnceAndStartsOneWatcher) {
    TestWorld w;
    SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    // The network is already reachable, but the controller has not read it yet and reports no
    // connection until Initialize.
    EXPECT_FALSE(InternetConnectionController::HasConnection());
    int ran = 0;
    InternetConnectionController::DoAfterConnectionAvailable([&] { ++ran; });
    EXPECT_EQ(ran, 0); // before Initialize it only waits
    // Waiting is done through the event itself: the pending action shows up as a subscriber.
    EXPECT_TRUE(InternetConnectionController::StatusChanged.HasSubscribers());

    std::vector<bool> events;
    InternetConnectionController::StatusChanged.Subscribe([&](bool c) { events.push_back(c); });
    InternetConnectionController::Initialize();
    EXPECT_TRUE(InternetConnectionController::HasConnection());
    EXPECT_EQ(events, (std::vector<bool>{true})); // raised inside the call
    EXPECT_EQ(ran, 1);
    // A repeated call must not add a second polling routine; the count below stays at one.
    InternetConnectionController::Initialize();
    w.Step(3);
    EXPECT_EQ(WatchRoutines(), 1u);
    InternetConnectionController::DoAfterConnectionAvailable([&] { ++ran; }); // connected: now
    EXPECT_EQ(ran, 2);
}

TEST(InternetConnectionTest, LosingAndRegainingTheNetworkIsSeenWithinASecond) {
    TestWorld w;
    SetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    InternetConnectionController::Initialize();
    w.Step(2);
    std::vector<std::pair<bool, double>> events;
    // Subscribed after Initialize, so the first "connected" event is not in the list and the loss
    // comes first.
    InternetConnectionController::StatusChanged.Subscribe(
        [&](bool c) { events.emplace_back(c, Engine::Time::realtimeSinceStartupAsDouble()); });

    double lostAt = Engine::Time::realtimeSinceStartupAsDouble();
    SetReachability(NetworkReachability::NotReachable);
    // The reading is polled, so the change is not seen at once. The limit of 1.1 s covers a
    // one-second interval and a little more.
    ASSERT_TRUE(w.RunUntil([] { return !InternetConnectionController::HasConnection(); }, 1.1));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].first);
    // One frame is added because the poll can only run on a frame, which may come slightly after
    // the second is up.
    EXPECT_LE(events[0].second - lostAt, 1.0 + w.frameDt());

    int a = 0, b = 0;
    InternetConnectionController::DoAfterConnectionAvailable([&] { ++a; });
    InternetConnectionController::DoAfterConnectionAvailable([&] { ++b; });
    w.RunFor(3);
    EXPECT_EQ(a + b, 0); // waits as long as the device stays offline

    SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    ASSERT_TRUE(w.RunUntil([] { return InternetConnectionController::HasConnection(); }, 1.1));
    // Three more seconds with the network up span several polls, so an action that stayed
    // subscribed or an event repeated for an unchanged reading would show in the counts below.
    w.RunFor(3);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].first);
}

TEST(InternetConnectionTest, ChangingTheKindOfConnectionCallsTheSourceCallbackOnly) {
    TestWorld w;
    SetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    std::vector<bool> source;
    // Assigned before Initialize, as the first reading already calls it. The argument describes
    // the state before the change: false when coming from no network, true when switching from
    // carrier to local network.
    InternetConnectionController::ConnectionSourceChanged = [&](bool before) { source.push_back(before); };
    InternetConnectionController::Initialize();
    EXPECT_EQ(source, (std::vector<bool>{false})); // not reachable → carrier, reported with the old value
    int events = 0;
    InternetConnectionController::StatusChanged.Subscribe([&](bool) { ++events; });

    InternetConnectionController::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_EQ(source, (std::vector<bool>{false, true}));
    // Both kinds count as connected, so HasConnection keeps its value and StatusChanged stays
    // quiet.
    EXPECT_EQ(events, 0);
    InternetConnectionController::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_EQ(source.size(), 2u); // same value: nothing

    InternetConnectionController::SetHasConnection(true); // unchanged: no event
    EXPECT_EQ(events, 0);
    // The value really changes here, from true to false, and gives the one event counted below.
    InternetConnectionController::SetHasConnection(false);
    EXPECT_EQ(events, 1);
}

TEST(InternetConnectionTest, StateResetsWithTheRuntime) {
    {
        TestWorld w;
        SetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        InternetConnectionController::Initialize();
        EXPECT_TRUE(InternetConnectionController::IsInitialized());
    }
    TestWorld w;
    // The controller's state is static, so without a reset at the end of the run the second world
    // would start out initialised and connected.
    EXPECT_FALSE(InternetConnectionController::IsInitialized());
    EXPECT_FALSE(InternetConnectionController::HasConnection());
    EXPECT_FALSE(InternetConnectionController::StatusChanged.HasSubscribers());
}
