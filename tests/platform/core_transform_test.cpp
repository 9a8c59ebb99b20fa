// World poses are kept between reads: whatever changes a transform or its place in the hierarchy,
// every transform under it must read the pose recomputed from the local values up its chain.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

namespace {
// The pose from the local values alone, folded up the parent chain.
Matrix4x4 WorldMatrixFromLocals(const Transform* t) {
    // Parent on the left: a point goes through the local matrix first, then through the parent's
    // chain. The recursion ends at a transform without a parent, whose local matrix is its world
    // matrix. It calls none of the four world accessors under test, so a stale pose there can't
    // leak into the expected value.
    return t->parent() ? WorldMatrixFromLocals(t->parent()) * t->localMatrix() : t->localMatrix();
}
// Folded from the local quaternions rather than taken out of the world matrix, because that matrix
// also carries scale, and a scaled parent would distort the rotation read from it.
Quaternion WorldRotationFromLocals(const Transform* t) {
    return t->parent() ? WorldRotationFromLocals(t->parent()) * t->localRotation() : t->localRotation();
}
// Multiplies the scales axis by axis and ignores rotation: leaf hung directly under root with its
// local scale kept gives (2,2,2) * (1,3,1) = (2,6,2).
Vector3 WorldScaleFromLocals(const Transform* t) {
    return t->parent() ? WorldScaleFromLocals(t->parent()) * t->localScale() : t->localScale();
}

// Must return void, since a failing ASSERT_NEAR returns from the function it stands in. A
// transform therefore reports its first mismatch, and the caller still goes on to the next
// transform.
void ExpectPoseMatchesLocals(const Transform* t, const std::string& where) {
    const std::string name = where + " / " + t->gameObject()->Name();
    const Matrix4x4 want = WorldMatrixFromLocals(t), got = t->localToWorldMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) ASSERT_NEAR(got[c][r], want[c][r], 1e-4f) << name << " matrix [" << c << "][" << r << "]";
    // Compared component by component, so the sign counts: q and -q turn a point the same way but
    // would fail here. The accessor has to multiply in the same order and sign as the fold.
    const Quaternion q = t->rotation(), wq = WorldRotationFromLocals(t);
    for (int i = 0; i < 4; ++i) ASSERT_NEAR(q[i], wq[i], 1e-5f) << name << " rotation";
    const Vector3 s = t->lossyScale(), ws = WorldScaleFromLocals(t);
    for (int i = 0; i < 3; ++i) ASSERT_NEAR(s[i], ws[i], 1e-5f) << name << " scale";
    // Column 3 of the column-major matrix is the translation, which is the world position.
    const Vector3 p = t->position(), wp = Vector3(want[3]);
    for (int i = 0; i < 3; ++i) ASSERT_NEAR(p[i], wp[i], 1e-4f) << name << " position";
}

// root ─ mid ─ leaf, and a second root to move things under.
struct Tree {
    // Borrowed pointers into the world's objects; Tree never frees them. The names stay with the
    // transforms when a test reparents them, so root may later hang under other.
    Transform *root, *mid, *leaf, *other;
    explicit Tree(TestWorld& w) {
        root = w.Create("Root")->transform();
        mid = w.Create("Mid", root)->transform();
        leaf = w.Create("Leaf", mid)->transform();
        other = w.Create("Other")->transform();
        // Root has no parent here, so its world position equals its local one. The nonzero
        // offsets, turns and scales make a stale link in the chain show up as a different number.
        root->SetPosition({1, 2, 3});
        root->SetLocalEulerAngles({0, 30, 0});
        root->SetLocalScale({2, 2, 2});
        mid->SetLocalPosition({0, 1, 4});
        mid->SetLocalEulerAngles({10, 0, 20});
        leaf->SetLocalPosition({1, 0, 0});
        leaf->SetLocalScale({1, 3, 1});
        other->SetPosition({-5, 0, 7});
        other->SetLocalEulerAngles({0, -60, 0});
        other->SetLocalScale({0.5f, 1, 1});
    }
    // Lists root, mid and leaf top down, so in the starting hierarchy a parent is read before its
    // child.
    std::vector<Transform*> all() const { return {root, mid, leaf, other}; }
};
} // namespace

// Runs the 17 changes against the 4 warm-ups, 68 combinations. The expected pose is folded from
// whatever locals the change left behind, so reparenting that rewrites the locals is checked by
// the same rule as a plain setter.
TEST(TransformPose, EveryChangeReachesTheTransformsUnderIt) {
    struct Change { const char* name; std::function<void(Tree&)> apply; };
    const std::vector<Change> changes = {
        {"root SetPosition", [](Tree& t) { t.root->SetPosition({4, 0, -2}); }},
        {"root SetLocalPosition", [](Tree& t) { t.root->SetLocalPosition({0, 9, 0}); }},
        {"root SetRotation", [](Tree& t) { t.root->SetRotation(EulerToQuat({0, 0, 45})); }},
        {"root SetLocalRotation", [](Tree& t) { t.root->SetLocalRotation(EulerToQuat({20, 0, 0})); }},
        {"root SetEulerAngles", [](Tree& t) { t.root->SetEulerAngles({0, 90, 0}); }},
        {"root SetLocalScale", [](Tree& t) { t.root->SetLocalScale({1, 4, 1}); }},
        {"root Rotate local", [](Tree& t) { t.root->Rotate({0, 15, 0}); }},
        {"root Rotate world", [](Tree& t) { t.root->Rotate({15, 0, 0}, true); }},
        {"root Translate", [](Tree& t) { t.root->Translate({0, 0, 3}); }},
        {"mid LookAt", [](Tree& t) { t.mid->LookAt({10, 10, 10}); }},
        {"mid SetLocalEulerAngles", [](Tree& t) { t.mid->SetLocalEulerAngles({0, 0, 90}); }},
        {"mid under other, world pose kept", [](Tree& t) { t.mid->SetParent(t.other); }},
        {"mid under other, local pose kept", [](Tree& t) { t.mid->SetParent(t.other, false); }},
        {"mid to the top", [](Tree& t) { t.mid->SetParent(nullptr); }},
        {"mid to the top, local pose kept", [](Tree& t) { t.mid->SetParent(nullptr, false); }},
        {"root under other", [](Tree& t) { t.root->SetParent(t.other, false); }},
        {"leaf under root", [](Tree& t) { t.leaf->SetParent(t.root, false); }},
    };
    // Each accessor keeps its own pose; warming only one of them must not hide a later change from
    // the others.
    const std::vector<std::pair<const char*, std::function<void(const Transform*)>>> warmups = {
        {"matrix read", [](const Transform* t) { (void)t->localToWorldMatrix(); }},
        {"rotation read", [](const Transform* t) { (void)t->rotation(); }},
        {"scale read", [](const Transform* t) { (void)t->lossyScale(); }},
        {"position read", [](const Transform* t) { (void)t->position(); }},
    };
    for (const auto& change : changes)
        for (const auto& [warmName, warm] : warmups) {
            // A new world and tree for every pair, so neither a pose read earlier nor an earlier
            // change carries over into the next combination.
            TestWorld w;
            Tree tree(w);
            for (Transform* t : tree.all()) warm(t);
            change.apply(tree);
            const std::string where = std::string(change.name) + " after " + warmName;
            for (Transform* t : tree.all()) ExpectPoseMatchesLocals(t, where);
            // A second change after a full read: the pose must move again.
            tree.other->SetLocalPosition({3, 3, 3});
            // The full check above has just read all four accessors on every transform, so they
            // start warm again. Moving both other and root covers either place mid may hang; after
            // "mid to the top", mid and leaf must instead stay where they are.
            tree.root->SetLocalEulerAngles({5, 5, 5});
            for (Transform* t : tree.all()) ExpectPoseMatchesLocals(t, where + ", then moved again");
        }
}

// Covers a transform that joins the hierarchy after its ancestors were read, where the parent's
// kept pose is older than the child.
TEST(TransformPose, AChildMadeUnderAReadParentFollowsIt) {
    TestWorld w;
    Tree tree(w);
    for (Transform* t : tree.all()) (void)t->localToWorldMatrix();
    // A child made under an already read parent.
    Transform* made = w.Create("Made", tree.leaf)->transform();
    made->SetLocalPosition({0, 0, 2});
    ExpectPoseMatchesLocals(made, "made under leaf");
    // Made was read by the check above, so it now has a pose of its own to lose. The change starts
    // at root and has to pass through mid and leaf to reach it.
    tree.root->SetLocalPosition({-1, -1, -1});
    ExpectPoseMatchesLocals(made, "made under leaf, root moved");
}
