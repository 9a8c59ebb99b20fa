/*
 * Steps the trigger world of a run: it integrates the bodies, finds the overlapping collider pairs
 * and tells both objects which pairs began or ended. The first registration or gravity change
 * hooks Simulate to the runtime's fixed step. Each step FindOverlaps builds a fresh pair list,
 * which is merged with the previous one to give exits and enters. Handlers may disable colliders
 * while these are delivered, so during that pass Unregister queues its exits instead of sending
 * them.
 */
#include "platform/physics/Physics.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/time/Time.h"

namespace Engine {

namespace {
// One overlapping pair; `a` is the collider with the lower id. Colliders leave the world (and
// their pairs) in OnDisable, before their memory goes, so the pointers here are always valid.
struct Pair {
    // Both collider ids in one number, see KeyOf; it identifies the pair from step to step.
    uint64_t key;
    Collider* a;
    Collider* b;
    bool entered; // OnTriggerEnter has been delivered
};
// The interval a shape's bounds cover on the sweep axis, which may be x, y or z. `index` refers to
// both `live` and `shapes`.
struct Entry {
    float minX, maxX;
    uint32_t index;
};

struct World {
    Runtime* hooked = nullptr;
    Vector3 gravity{0.f, -9.81f, 0.f};
    // Each collider at most once, in no fixed order, because removal moves the last one into the
    // gap.
    std::vector<Collider*> colliders;
    std::vector<Rigidbody*> bodies;
    std::vector<Pair> pairs; // sorted by key
    bool inPass = false;
    std::vector<Pair> queuedExits; // pairs ended while trigger calls were being made
    // Scratch, kept between steps so that a step allocates nothing once warm.
    std::vector<Collider*> live;
    // Parallel to `live`: the same index means the same collider.
    std::vector<WorldShape> shapes;
    std::vector<Entry> order;
    std::vector<Pair> current, exits, enters;
};
// The run's world (Engine::RunState).
World& TheWorld() { return RunState<World>(); }

uint64_t KeyOf(const Collider* a, const Collider* b) {
    uint64_t x = a->colliderId(), y = b->colliderId();
    // The lower id goes into the high half, so ids 7 and 3 give (3 << 32) | 7 in either order.
    return x < y ? (x << 32) | y : (y << 32) | x;
}

void EnsureHooked() {
    Runtime& rt = Runtime::Get();
    // The hook must be added once per runtime, or Simulate would run several times in a step.
    if (TheWorld().hooked == &rt) return;
    TheWorld() = World{};
    TheWorld().hooked = &rt;
    rt.AddHook(Phase::FixedStep, [] { Physics::Simulate(Time::fixedDeltaTime()); });
}

bool Hooked() { return TheWorld().hooked && TheWorld().hooked == Runtime::Current(); }

// Calls the trigger hook on every active, enabled component of `self`'s object.
void Send(Collider* self, Collider* other, bool enter) {
    GameObject* go = self->gameObject();
    if (!go) return;
    for (size_t i = 0; i < go->components().size(); ++i) { // a handler may add components
        Component* c = go->components()[i].get();
        // Tested right before each call, so a component that an earlier handler disabled is
        // skipped.
        if (!c->isEnabledActive() || c->IsDestroyed()) continue;
        if (enter) c->OnTriggerEnter(*other);
        else c->OnTriggerExit(*other);
    }
}

void Deliver(const Pair& p, bool enter) {
    Send(p.a, p.b, enter);
    Send(p.b, p.a, enter);
}

// Needs `pairs` sorted by key. The pointer leads into that vector and dies when a pair is erased.
Pair* FindPair(uint64_t key) {
    auto it = std::lower_bound(TheWorld().pairs.begin(), TheWorld().pairs.end(), key,
                               [](const Pair& p, uint64_t k) { return p.key < k; });
    return it != TheWorld().pairs.end() && it->key == key ? &*it : nullptr;
}

void FindOverlaps() {
    auto& w = TheWorld();
    w.live.clear();
    w.shapes.clear();
    for (Collider* c : w.colliders)
        if (c->isEnabledActive() && !c->IsDestroyed()) {
            w.live.push_back(c);
            w.shapes.push_back(c->ComputeWorldShape());
        }
    // Sweep along the axis where the centres spread most (a track runs along Z, say), so that
    // few boxes share an interval.
    Vector3 mean(0), sq(0);
    for (const WorldShape& s : w.shapes) {
        const Vector3& c = s.bounds.center;
        mean += c;
        sq += c * c;
    }
    // At least 1, so that an empty world does not divide by zero.
    const float n0 = static_cast<float>(std::max<size_t>(1, w.shapes.size()));
    // Variance as the mean of squares minus the squared mean: centres at z = 0, 10 and 20 give
    // 166.7 - 100 = 66.7, and with equal x and y the sweep runs along z.
    Vector3 var = sq / n0 - (mean / n0) * (mean / n0);
    const int axis = var.x >= var.y && var.x >= var.z ? 0 : (var.y >= var.z ? 1 : 2);
    w.order.clear();
    for (uint32_t i = 0; i < w.live.size(); ++i) {
        const Bounds& b = w.shapes[i].bounds;
        w.order.push_back({b.min()[axis], b.max()[axis], i});
    }
    std::sort(w.order.begin(), w.order.end(), [](const Entry& a, const Entry& b) { return a.minX < b.minX; });
    w.current.clear();
    const size_t n = w.order.size();
    for (size_t i = 0; i < n; ++i) {
        const Entry& ei = w.order[i];
        Collider* ci = w.live[ei.index];
        // Entries are sorted by their start, so the first one that begins past ei's end rules out
        // all later ones too.
        for (size_t j = i + 1; j < n && w.order[j].minX <= ei.maxX; ++j) {
            const Entry& ej = w.order[j];
            Collider* cj = w.live[ej.index];
            if (!ci->isTrigger && !cj->isTrigger) continue;
            if (ci->gameObject() == cj->gameObject()) continue;
            if (!Collider::Overlaps(w.shapes[ei.index], w.shapes[ej.index])) continue;
            bool iFirst = ci->colliderId() < cj->colliderId();
            // `entered` starts out false; Simulate carries the flag over for pairs that already
            // existed.
            w.current.push_back({KeyOf(ci, cj), iFirst ? ci : cj, iFirst ? cj : ci, false});
        }
    }
    // The sweep finds pairs in interval order, but the merge and FindPair need key order.
    std::sort(w.current.begin(), w.current.end(), [](const Pair& a, const Pair& b) { return a.key < b.key; });
}
} // namespace

Vector3 Physics::gravity() { return TheWorld().gravity; }
void Physics::SetGravity(const Vector3& gv) {
    // Hooking comes first because it may replace the whole world, which would wipe a gravity set
    // before it.
    EnsureHooked();
    TheWorld().gravity = gv;
}

size_t Physics::activeColliderCount() {
    if (!Hooked()) return 0;
    size_t n = 0;
    for (Collider* c : TheWorld().colliders)
        if (c->isEnabledActive() && !c->IsDestroyed()) ++n;
    return n;
}
size_t Physics::overlapCount() { return Hooked() ? TheWorld().pairs.size() : 0; }

void Physics::Register(Collider* c) {
    EnsureHooked();
    auto& v = TheWorld().colliders;
    // A collider listed twice would produce its pairs twice.
    if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
}

void Physics::Unregister(Collider* c) {
    if (!Hooked()) return;
    auto& w = TheWorld();
    auto it = std::find(w.colliders.begin(), w.colliders.end(), c);
    if (it != w.colliders.end()) {
        *it = w.colliders.back();
        w.colliders.pop_back();
    }
    // Its overlaps end now; exits reach whoever still listens.
    std::vector<Pair> ended;
    // Only pairs whose enter went out get an exit. They are copied before the erase, and handlers
    // can then change `pairs` without disturbing the delivery below.
    for (const Pair& p : w.pairs)
        if ((p.a == c || p.b == c) && p.entered) ended.push_back(p);
    // remove_if keeps the remaining pairs in order, so the list stays sorted.
    w.pairs.erase(std::remove_if(w.pairs.begin(), w.pairs.end(), [c](const Pair& p) { return p.a == c || p.b == c; }),
                  w.pairs.end());
    if (w.inPass) {
        w.queuedExits.insert(w.queuedExits.end(), ended.begin(), ended.end());
        return;
    }
    for (const Pair& p : ended) Deliver(p, false);
}

void Physics::Register(Rigidbody* b) {
    EnsureHooked();
    auto& v = TheWorld().bodies;
    if (std::find(v.begin(), v.end(), b) == v.end()) v.push_back(b);
}

void Physics::Unregister(Rigidbody* b) {
    if (!Hooked()) return;
    auto& v = TheWorld().bodies;
    v.erase(std::remove(v.begin(), v.end(), b), v.end());
}

void Physics::Simulate(float dt) {
    // A handler that calls Simulate during the pass gets no nested step, which would rebuild the
    // lists being walked.
    if (!Hooked() || TheWorld().inPass) return;
    auto& w = TheWorld();
    for (Rigidbody* b : w.bodies)
        if (b->isEnabledActive() && !b->IsDestroyed()) b->Integrate(dt, w.gravity);

    FindOverlaps();
    // Merge the old and new pair lists (both sorted by key).
    w.exits.clear();
    w.enters.clear();
    size_t i = 0, j = 0;
    // With old keys 3 and 5 and new keys 5 and 8, pair 3 exits, 5 carries on and 8 enters.
    while (i < w.pairs.size() || j < w.current.size()) {
        if (j == w.current.size() || (i < w.pairs.size() && w.pairs[i].key < w.current[j].key)) {
            if (w.pairs[i].entered) w.exits.push_back(w.pairs[i]);
            ++i;
        } else if (i == w.pairs.size() || w.current[j].key < w.pairs[i].key) {
            w.enters.push_back(w.current[j]);
            ++j;
        } else {
            w.current[j].entered = w.pairs[i].entered;
            if (!w.pairs[i].entered) w.enters.push_back(w.current[j]);
            ++i;
            ++j;
        }
    }
    // Swapped before any handler runs, so that Unregister and FindPair work on this step's pairs.
    w.pairs.swap(w.current);

    w.inPass = true;
    for (const Pair& p : w.exits) Deliver(p, false);
    for (const Pair& e : w.enters) {
        Pair* p = FindPair(e.key); // gone if a handler disabled one of the two meanwhile
        if (!p || p->entered) continue;
        // Set before the call: if a handler disables one of the two, Unregister sees that the
        // enter went out and queues the matching exit.
        p->entered = true;
        // A handler may cause pairs to be erased, which would leave `p` pointing at the wrong
        // place.
        Pair copy = *p;
        Deliver(copy, true);
    }
    w.inPass = false;
    while (!w.queuedExits.empty()) {
        // The batch is moved out so that handlers cannot alter the list being walked. inPass is
        // already false, so a collider disabled by these calls delivers its own exits at once.
        auto queued = std::move(w.queuedExits);
        w.queuedExits.clear();
        for (const Pair& p : queued) Deliver(p, false);
    }
}

} // namespace Engine
