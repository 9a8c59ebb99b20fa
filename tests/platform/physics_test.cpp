/*
 * Runs colliders and rigidbodies in a small world and checks what they report. The trigger tests
 * step the world and compare a log of messages, which recorder components append to in call order,
 * so an extra, missing or reordered call fails the comparison. The shape and bounds tests never
 * step: they compute world shapes from the current transforms and test pairs directly. The last
 * test checks the motion integrated over a known number of fixed steps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Geometry.h" // the render side shares Bounds: both headers meet here
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
// Records the trigger calls it gets as "<who> enter <other object>".
struct Recorder : Component {
    // Not owned, and dereferenced without a check by both handlers, so it must be set before the
    // first step that can report an overlap.
    std::vector<std::string>* log = nullptr;
    std::string who;
    void OnTriggerEnter(Collider& other) override { log->push_back(who + " enter " + other.gameObject()->Name()); }
    void OnTriggerExit(Collider& other) override { log->push_back(who + " exit " + other.gameObject()->Name()); }
};

// Switches its own trigger off from inside the enter callback, so the set of live overlaps changes
// while messages are being delivered. The own pointer must be set before the world steps.
struct DisableSelfOnEnter : Component {
    Collider* own = nullptr;
    int enters = 0;
    void OnTriggerEnter(Collider&) override { ++enters; own->SetEnabled(false); }
};

Recorder* AddRecorder(GameObject* go, std::vector<std::string>& log, std::string who) {
    auto* r = go->AddComponent<Recorder>();
    r->log = &log;
    r->who = std::move(who);
    return r;
}

// Builds a world shape without a game object. The bounds have to enclose the sphere, so they are
// derived from the same values: centre (2, 0, 0) with radius 1 gives x from 1 to 3, and y and z
// from -1 to 1.
WorldShape Sphere(Vector3 c, float r) {
    WorldShape s;
    s.kind = WorldShape::Kind::Sphere;
    s.center = c;
    s.radius = r;
    s.bounds = Bounds::FromMinMax(c - Vector3(r), c + Vector3(r));
    return s;
}
} // namespace

TEST(PhysicsTest, BodyMovingThroughTriggerEntersAndExitsOnceOnBothObjects) {
    std::vector<std::string> log; // outlives the world, which still reports exits while it closes
    TestWorld w;                  // one fixed step per frame
    auto* gate = w.Create("Gate");
    auto* box = gate->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = {2, 2, 2};
    AddRecorder(gate, log, "gate");
    AddRecorder(gate, log, "gate2"); // every component of the object hears it
    // A disabled component must stay silent: any call to it would add a "disabled" entry and break
    // the exact comparisons below.
    auto* mute = AddRecorder(gate, log, "disabled");
    mute->SetEnabled(false);

    auto* car = w.Create("Car");
    car->SetTag("Player");
    car->transform()->SetPosition({0, 0, -5});
    car->AddComponent<SphereCollider>()->radius = 0.5f;
    auto* body = car->AddComponent<Rigidbody>();
    body->useGravity = false;
    body->velocity = {0, 0, 5}; // 0.1 per step
    AddRecorder(car, log, "car");

    w.Step(30); // z = -2: still outside (touching starts at -1.5)
    EXPECT_TRUE(log.empty());
    // Contact begins around step 35, so the pair has overlapped for about 15 steps by now. The log
    // still holds one enter per listener, which shows that a lasting overlap is not reported
    // again.
    w.Step(20); // z = 0: in the middle
    EXPECT_EQ(log, (std::vector<std::string>{"gate enter Car", "gate2 enter Car", "car enter Gate"}));
    // Counts pairs of colliders, not messages: three recorders were called for this single
    // overlap.
    EXPECT_EQ(Physics::overlapCount(), 1u);
    w.Step(20); // z = 2: left on the far side (touching ends at 1.5)
    EXPECT_EQ(log, (std::vector<std::string>{"gate enter Car", "gate2 enter Car", "car enter Gate", "gate exit Car",
                                             "gate2 exit Car", "car exit Gate"}));
    EXPECT_EQ(Physics::overlapCount(), 0u);
}

TEST(PhysicsTest, OnlyPairsWithATriggerAreReported) {
    std::vector<std::string> log;
    TestWorld w;
    auto* a = w.Create("A");
    a->AddComponent<SphereCollider>();
    AddRecorder(a, log, "a");
    auto* b = w.Create("B");
    b->AddComponent<BoxCollider>();
    AddRecorder(b, log, "b");
    w.Step(3);
    EXPECT_TRUE(log.empty());
    // The two shapes already overlap and nothing moves. Turning one into a trigger is enough for
    // the next step to report an enter, one to each object.
    b->GetComponent<BoxCollider>()->isTrigger = true;
    w.Step();
    EXPECT_EQ(log.size(), 2u);
}

TEST(PhysicsTest, DisablingDestroyingOrDeactivatingEndsOverlaps) {
    std::vector<std::string> log;
    TestWorld w;
    auto* player = w.Create("Player");
    player->AddComponent<SphereCollider>();
    AddRecorder(player, log, "player");
    auto makeTrigger = [&](const char* name) {
        auto* go = w.Create(name);
        go->AddComponent<SphereCollider>()->isTrigger = true;
        return go;
    };
    auto* coin = makeTrigger("Coin");
    auto* pad = makeTrigger("Pad");
    auto* cone = makeTrigger("Cone");
    w.Step();
    // The three triggers share the player's position and so overlap each other too, but only the
    // player carries a recorder, which leaves three entries.
    EXPECT_EQ(log.size(), 3u);
    log.clear();

    coin->GetComponent<SphereCollider>()->SetEnabled(false);
    EXPECT_EQ(log, std::vector<std::string>{"player exit Coin"}); // at once
    pad->SetActive(false);
    Destroy(cone);
    // The log is not cleared after the coin's exit, so the comparison also proves that three more
    // steps do not repeat it.
    w.Step(3);
    EXPECT_EQ(log, (std::vector<std::string>{"player exit Coin", "player exit Pad", "player exit Cone"}));

    log.clear();
    coin->GetComponent<SphereCollider>()->SetEnabled(true);
    pad->SetActive(true);
    // The cone was destroyed, so only two of the three triggers can enter again.
    w.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"player enter Coin", "player enter Pad"}));
}

TEST(PhysicsTest, HandlerDisablingItsTriggerGetsBalancedCalls) {
    std::vector<std::string> log;
    TestWorld w;
    auto* player = w.Create("Player");
    player->AddComponent<SphereCollider>();
    AddRecorder(player, log, "player");
    auto* coin = w.Create("Coin");
    auto* trigger = coin->AddComponent<SphereCollider>();
    trigger->isTrigger = true;
    auto* picker = coin->AddComponent<DisableSelfOnEnter>();
    picker->own = trigger;
    // A second candidate for the same trigger. The count of one enter below shows that once the
    // handler has switched the trigger off, the remaining pair is dropped.
    auto* other = w.Create("Other");
    other->AddComponent<SphereCollider>();
    w.Step(5);
    EXPECT_EQ(picker->enters, 1); // the trigger went off in its first enter
    // The player still gets its enter before its exit, although the trigger is disabled while that
    // overlap is being reported.
    EXPECT_EQ(log, (std::vector<std::string>{"player enter Coin", "player exit Coin"}));
    EXPECT_EQ(Physics::overlapCount(), 0u);
}

TEST(PhysicsTest, ShapesFollowTransformScaleAndRotation) {
    TestWorld w;
    struct Case {
        const char* name;
        Vector3 boxEuler;
        Vector3 boxScale;
        Vector3 spherePos;
        bool overlap;
    };
    // The box has half size 1 and the sphere radius 0.5, so along X they touch at 1.5. Turned by
    // 45 degrees, the box reaches 1.414 along X, and its bounds do too. The sphere at (1.2, 0,
    // 1.2) meets those bounds, but lies 1.697 out along the face normal, 0.697 beyond the face,
    // and misses.
    const Case cases[] = {
        {"axis box, sphere beyond face", {0, 0, 0}, {1, 1, 1}, {1.6f, 0, 0}, false},
        {"axis box, sphere touching face", {0, 0, 0}, {1, 1, 1}, {1.45f, 0, 0}, true},
        {"scaled box reaches the sphere", {0, 0, 0}, {4, 1, 1}, {2.4f, 0, 0}, true},
        {"turned box: corner of its bounds is empty", {0, 45, 0}, {1, 1, 1}, {1.2f, 0, 1.2f}, false},
        {"turned box: its corner reaches along X", {0, 45, 0}, {1, 1, 1}, {1.5f, 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* boxObj = w.Create("Box");
        boxObj->transform()->SetLocalEulerAngles(c.boxEuler);
        boxObj->transform()->SetLocalScale(c.boxScale);
        auto* box = boxObj->AddComponent<BoxCollider>();
        box->size = {2, 2, 2};
        auto* sphereObj = w.Create("Sphere");
        sphereObj->transform()->SetPosition(c.spherePos);
        auto* sphere = sphereObj->AddComponent<SphereCollider>();
        sphere->radius = 0.5f;
        EXPECT_EQ(Collider::Overlaps(box->ComputeWorldShape(), sphere->ComputeWorldShape()), c.overlap);
        // Removed at once, so that no objects of one case are left in the world for the next.
        DestroyImmediate(boxObj);
        DestroyImmediate(sphereObj);
    }
    // A sphere under a scaled parent grows with its largest axis; centre offsets scale too.
    auto* parent = w.Create("Parent");
    parent->transform()->SetLocalScale({1, 3, 1});
    auto* child = w.Create("Child", parent->transform());
    auto* s = child->AddComponent<SphereCollider>();
    s->center = {0, 1, 0};
    WorldShape ws = s->ComputeWorldShape();
    // The unscaled radius of 0.5 is multiplied by 3, the largest axis, since a sphere cannot
    // stretch along one axis only.
    EXPECT_FLOAT_EQ(ws.radius, 1.5f);
    EXPECT_FLOAT_EQ(ws.center.y, 3.f);
    // Two boxes turned against each other: separated along a face normal of the turned one.
    auto* b1 = w.Create("B1")->AddComponent<BoxCollider>();
    b1->size = {2, 2, 2};
    auto* b2obj = w.Create("B2");
    b2obj->transform()->SetPosition({1.9f, 1.9f, 0});
    b2obj->transform()->SetLocalEulerAngles({0, 0, 45});
    auto* b2 = b2obj->AddComponent<BoxCollider>();
    b2->size = {2, 2, 2};
    // The turned box spans 1.9 ± 1.414 on X and Y, so its bounds start at 0.486, inside the other
    // box's limit of 1. Along the diagonal the centres are 2.687 apart, while the boxes reach only
    // 1.414 + 1 = 2.414, so that axis separates them. At 1.1 the distance drops to 1.556 and they
    // overlap.
    EXPECT_TRUE(b1->bounds().Intersects(b2->bounds()));
    EXPECT_FALSE(Collider::Overlaps(b1->ComputeWorldShape(), b2->ComputeWorldShape()));
    b2obj->transform()->SetPosition({1.1f, 1.1f, 0});
    EXPECT_TRUE(Collider::Overlaps(b1->ComputeWorldShape(), b2->ComputeWorldShape()));
    EXPECT_TRUE(Collider::Overlaps(Sphere({0, 0, 0}, 1), Sphere({2, 0, 0}, 1))); // touching counts
    EXPECT_FALSE(Collider::Overlaps(Sphere({0, 0, 0}, 1), Sphere({2.01f, 0, 0}, 1)));
}

TEST(PhysicsTest, ColliderBoundsAreTheSharedBoxWithInclusiveEdges) {
    TestWorld w;
    auto* boxObj = w.Create("Box");
    boxObj->transform()->SetPosition({10.3f, -2.7f, 0.1f});
    auto* box = boxObj->AddComponent<BoxCollider>();
    box->size = {0.6f, 1.4f, 3.3f};
    const Bounds b = box->bounds();
    const Vector3 mn = b.min(), mx = b.max();
    EXPECT_NEAR(mn.x, 10.0f, 1e-5);
    EXPECT_NEAR(mx.y, -2.0f, 1e-5);
    EXPECT_NEAR(b.size().z, 3.3f, 1e-5);
    struct Case {
        const char* name;
        Bounds other;
        bool intersects;
    };
    // The neighbours are built from the computed corners, not from literals such as 10.0, so the
    // touching cases share the very same float values and rounding cannot open a gap.
    const Case cases[] = {
        {"touching the max face", Bounds::FromMinMax({mx.x, mn.y, mn.z}, {mx.x + 1, mx.y, mx.z}), true},
        {"touching the min corner", Bounds::FromMinMax(mn - Vector3(1), mn), true},
        {"beyond the max face", Bounds::FromMinMax({mx.x + 0.01f, mn.y, mn.z}, {mx.x + 1, mx.y, mx.z}), false},
        {"apart along one axis only", Bounds::FromMinMax({mn.x, mx.y + 0.01f, mn.z}, {mx.x, mx.y + 1, mx.z}), false},
        {"inside", Bounds(b.center, b.size() * 0.5f), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b.Intersects(c.other), c.intersects) << c.name;
        EXPECT_EQ(c.other.Intersects(b), c.intersects) << c.name << " (reversed)";
    }
    EXPECT_TRUE(b.Contains(mx)) << "a corner is inside";
    EXPECT_TRUE(b.Contains({mn.x, b.center.y, b.center.z})) << "a face point is inside";
    EXPECT_FALSE(b.Contains(mx + Vector3(0, 0, 0.01f)));
}

TEST(PhysicsTest, RigidbodyIntegratesEachFixedStep) {
    TestWorld w(0.1); // five fixed steps per frame
    auto* falling = w.Create("Falling")->AddComponent<Rigidbody>();
    auto* spinning = w.Create("Spinning")->AddComponent<Rigidbody>();
    spinning->useGravity = false;
    // Drag would slow the spin, and the turn would fall short of PI radians per second for 1 s,
    // the 180 degrees expected below.
    spinning->angularDrag = 0;
    spinning->angularVelocity = {0, Mathf::PI, 0};
    auto* kinematic = w.Create("Kinematic")->AddComponent<Rigidbody>();
    kinematic->isKinematic = true;
    kinematic->velocity = {1, 0, 0};
    w.Step(10); // 1 s, 50 steps
    // Each step updates the velocity first and then moves by the new value, giving -9.81 * 0.0004
    // * 1275 = -5.003 for the position. Moving before the update would give -4.807, far outside
    // the tolerance.
    EXPECT_NEAR(falling->velocity.y, -9.81f, 1e-3f);
    // Semi-implicit Euler: the sum of 50 step velocities times the step.
    EXPECT_NEAR(falling->transform()->position().y, -9.81f * 0.02f * 0.02f * (50.f * 51.f / 2.f), 1e-3f);
    EXPECT_NEAR(spinning->transform()->eulerAngles().y, 180.f, 0.05f);
    EXPECT_EQ(kinematic->transform()->position(), Vector3(0));
    Time::SetTimeScale(0); // no fixed steps
    w.Step(10);
    // Another 50 steps would have doubled this speed.
    EXPECT_NEAR(falling->velocity.y, -9.81f, 1e-3f);
}
