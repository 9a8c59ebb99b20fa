// Travellers: tracking by the portal's trigger (real physics steps), the clone, slicing values set
// by the portal's renders, and the colour cycle of physics objects.
#include <gtest/gtest.h>

#include "PhysicsShapes.h"
#include "PortalScene.h"
#include "platform/physics/Rigidbody.h"
#include "portals/PortalPhysicsObject.h"
#include "portals/PortalTraveller.h"
#include "support/TestWorld.h"

using namespace Engine;
using namespace PortalTest;
using Engine::Testing::TestWorld;

namespace {
// A traveller object: collider on the root, graphics child with a box and a nested sphere.
template <class T = PortalTraveller>
T* MakeTraveller(const Vector3& pos, const std::vector<Color>& colors = {}) {
    // The root stays inactive while it is put together, so graphicsObject and colors are filled in
    // before the component wakes. The colour test relies on this: it reads the tint as soon as
    // this function returns, without a step.
    GameObject* root = CreateGameObject("Cone");
    root->SetActive(false);
    root->transform()->SetPosition(pos);
    GameObject* graphics = Box(pos, {0.5f, 0.5f, 0.5f}, Color::White(), "Graphics");
    graphics->transform()->SetParent(root->transform());
    GameObject* tip = CreatePrimitive(PrimitiveType::Sphere, "Tip", graphics->transform());
    tip->transform()->SetLocalPosition({0, 0.6f, 0});
    AddSphereCollider(root, 0.3f);
    auto* t = root->AddComponent<T>();
    t->graphicsObject = graphics;
    // Only the physics object takes the colour list. The condition depends on T, so for a plain
    // PortalTraveller this statement is discarded at compile time and the argument is ignored.
    if constexpr (std::is_same_v<T, PortalPhysicsObject>) t->colors = colors;
    root->SetActive(true);
    return t;
}

// Looks at direct children only and matches by name, so it depends on the "Graphics" name given in
// MakeTraveller and on the clone being a sibling of the graphics object.
int ClonesUnder(const PortalTraveller* t) {
    int n = 0;
    for (Transform* c : t->transform()->children())
        if (c->gameObject()->Name() == "Graphics (Clone)") ++n;
    return n;
}

float Slice(const std::shared_ptr<Material>& m) { return m->GetFloat("sliceOffsetDst"); }
} // namespace

TEST(PortalTravellerTest, EnteringTwiceWithoutLeavingIsTrackedOnceWithOneClone) {
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    auto* t = MakeTraveller(CopOrigin + Vector3(0.5f, 2, 0.4f));
    // A second collider on the same object: two trigger entries for one traveller.
    AddBoxCollider(t->gameObject(), {0.4f, 0.4f, 0.4f});
    // Tracking starts from trigger entries, so a step has to pass before there is anything to
    // check.
    w.Step();
    ASSERT_EQ(s.a->trackedTravellers().size(), 1u);
    EXPECT_EQ(s.a->trackedTravellers()[0].Get(), t);
    // The offset is measured from the portal, not from the world's origin: the traveller stands at
    // CopOrigin + (0.5, 2, 0.4) and the height of 2 cancels out, leaving (0.5, 0, 0.4).
    EXPECT_NEAR(glm::length(t->previousOffsetFromPortal - Vector3(0.5f, 0, 0.4f)), 0.f, 1e-5f);
    ASSERT_TRUE(t->graphicsClone);
    EXPECT_EQ(ClonesUnder(t), 1);
    EXPECT_TRUE(t->graphicsClone->activeSelf());
    EXPECT_EQ(t->graphicsClone->transform()->parent(), t->graphicsObject->transform()->parent());
    EXPECT_NEAR(glm::length(t->graphicsClone->transform()->position() - t->graphicsObject->transform()->position()), 0.f, 1e-5f);
    // Box and tip: two renderers each way, with material instances of their own.
    ASSERT_EQ(t->originalMaterials.size(), 2u);
    ASSERT_EQ(t->cloneMaterials.size(), 2u);
    // The original and its clone are cut with different values, so a shared material would let the
    // second write replace the first.
    for (size_t k = 0; k < 2; ++k) EXPECT_NE(t->originalMaterials[k], t->cloneMaterials[k]);
    EXPECT_EQ(t->cloneMaterials[0]->shader(), t->originalMaterials[0]->shader());
}

TEST(PortalTravellerTest, LeavingHidesTheCloneAndASecondPortalReusesIt) {
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    auto* t = MakeTraveller(CopOrigin + Vector3(0, 2, 0.5f));
    w.Step();
    ASSERT_TRUE(t->graphicsClone);
    // Kept to compare identity later: the second portal must switch this same object on again, not
    // make another.
    GameObject* clone = t->graphicsClone.Get();
    // Puts a non-zero normal in place by hand, so that the zero found after leaving must have been
    // written on the way out and can't be a leftover starting value.
    for (auto& m : t->originalMaterials) m->SetVector("sliceNormal", Vector4(0, 0, 1, 0));

    // Twenty units along z takes the collider out of the trigger; the exit is noticed in the step
    // that follows, not by the move itself.
    t->transform()->SetPosition(CopOrigin + Vector3(0, 2, -20));
    w.Step();
    EXPECT_TRUE(s.a->trackedTravellers().empty());
    EXPECT_FALSE(clone->activeSelf());
    for (auto& m : t->originalMaterials) EXPECT_EQ(m->GetVector("sliceNormal"), Vector4(0, 0, 0, 0)) << "slicing off";

    t->transform()->SetPosition(MonsterOrigin + Vector3(0, 2, 0.5f));
    w.Step();
    ASSERT_EQ(s.b->trackedTravellers().size(), 1u);
    EXPECT_EQ(t->graphicsClone.Get(), clone);
    EXPECT_TRUE(clone->activeSelf());
    EXPECT_EQ(ClonesUnder(t), 1);
}

TEST(PortalTravellerTest, ColliderWithoutTravellerChangesNothing) {
    TestWorld w;
    TwoWorlds s = BuildTwoWorlds();
    GameObject* rock = Box(CopOrigin + Vector3(0, 2, 0.5f), {0.5f, 0.5f, 0.5f}, Color::White(), "Rock");
    AddSphereCollider(rock, 0.3f);
    // Counted after the rock is built and before the step, so a clone made for it would raise the
    // number.
    const size_t renderers = FindObjectsOfType<MeshRenderer>().size();
    w.Step();
    EXPECT_TRUE(s.a->trackedTravellers().empty());
    EXPECT_EQ(FindObjectsOfType<MeshRenderer>().size(), renderers) << "no clone made";
}

TEST(PortalTravellerTest, RendersTellBothMaterialSetsWhichSideToCut) {
    // The main camera looks through b (Monster) at a's view of Cop: a's camera stands before a.
    struct Case {
        const char* what;
        float zNearA;   // traveller tracked by a, in Cop
        float zNearB;   // traveller tracked by b, in Monster
        // "own" is checked against originalMaterials and "clone" against cloneMaterials. In the
        // first row the traveller at a keeps 1000 on its own materials and gets the thickness on
        // its clone, while the one at b has the two swapped.
        float ownA, cloneA, ownB, cloneB; // T = + screen thickness, -T, or ±1000
    };
    constexpr float T = 1e6f; // placeholder for the thickness, replaced below
    const Case cases[] = {
        {"travellers beyond a / before b", 0.5f, -0.5f, 1000, T, T, 1000},
        {"travellers before a / beyond b", -0.5f, 0.5f, -1000, -T, -T, -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, so no traveller or slice value from the previous row is left.
        TestWorld w;
        TwoWorlds s = BuildTwoWorlds();
        auto* ta = MakeTraveller(CopOrigin + Vector3(0, 2, c.zNearA));
        auto* tb = MakeTraveller(MonsterOrigin + Vector3(0, 2, c.zNearB));
        w.Step();
        ASSERT_EQ(s.a->trackedTravellers().size(), 1u);
        ASSERT_EQ(s.b->trackedTravellers().size(), 1u);
        const float thickness = s.b->screen->transform()->localScale().z;
        // With a thickness near zero, T and -T would give almost the same expectation and the sign
        // would go unchecked.
        ASSERT_GT(thickness, 0.1f);
        // Swaps the placeholder for the measured value and keeps its sign: -T becomes -thickness,
        // while 1000 passes through unchanged. The exact comparison works because the table holds
        // copies of T itself.
        auto expect = [&](float v) { return v == T ? thickness : (v == -T ? -thickness : v); };
        // One index serves both travellers, as both come from MakeTraveller with the same two
        // renderers.
        for (size_t k = 0; k < ta->originalMaterials.size(); ++k) {
            EXPECT_FLOAT_EQ(Slice(ta->originalMaterials[k]), expect(c.ownA));
            EXPECT_FLOAT_EQ(Slice(ta->cloneMaterials[k]), expect(c.cloneA));
            EXPECT_FLOAT_EQ(Slice(tb->originalMaterials[k]), expect(c.ownB));
            EXPECT_FLOAT_EQ(Slice(tb->cloneMaterials[k]), expect(c.cloneB));
        }
    }
}

TEST(PortalTravellerTest, PhysicsObjectsCycleThroughTheColourList) {
    const std::vector<Color> colors = {Color::Red(), Color::Blue()};
    {
        TestWorld w;
        std::vector<Color> got;
        for (int k = 0; k < 3; ++k) {
            auto* p = MakeTraveller<PortalPhysicsObject>({k * 3.f, 0, 50}, colors);
            got.push_back(p->graphicsObject->GetComponent<MeshRenderer>()->material()->color());
        }
        // Three objects share two colours, so the third wraps round to the first entry.
        EXPECT_EQ(got, (std::vector<Color>{Color::Red(), Color::Blue(), Color::Red()}));
    }
    {
        TestWorld w; // a new run starts the cycle again
        auto* p = MakeTraveller<PortalPhysicsObject>({0, 0, 50}, colors);
        // Had the index carried on from the three objects above, this one would be blue.
        EXPECT_EQ(p->graphicsObject->GetComponent<MeshRenderer>()->material()->color(), Color::Red());
    }
    {
        TestWorld w;
        GameObject* go = CreateGameObject("Ball");
        go->SetActive(false);
        auto* body = go->AddComponent<Rigidbody>();
        auto* p = go->AddComponent<PortalPhysicsObject>();
        go->SetActive(true);
        // The test never assigns rigidbody, so the component must have found the body on its own
        // object by the time activation returns.
        EXPECT_EQ(p->rigidbody.Get(), body);
        EXPECT_EQ(PortalPhysicsObject::i, 0) << "no colours: nothing tinted, index unchanged";
    }
}
