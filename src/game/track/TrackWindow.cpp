/*
 * Compares stored track distances with the player's and switches or creates objects to match. Add
 * and AddSpawner only append entries; Refresh does the work, and Update calls it whenever its
 * countdown runs out. Entries are never taken off the list, so a spent spawner stays as an empty
 * one.
 */
#include "game/track/TrackWindow.h"

#include "platform/core/GameObject.h"
#include "platform/spline/SplineFollower.h"
#include "platform/time/Time.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;

void TrackWindow::Add(GameObject* go, float distance, float reachAhead, float reachBehind,
                      std::function<void(GameObject*)> onShown) {
    _entries.push_back({Ref<GameObject>(go), distance, nullptr, true, reachAhead, reachBehind, std::move(onShown)});
}

void TrackWindow::AddSpawner(float distance, std::function<GameObject*()> spawn) {
    _entries.push_back({Ref<GameObject>(), distance, std::move(spawn), false, 0, 0, nullptr});
}

void TrackWindow::Refresh() {
    auto* p = player.Get();
    if (!p) return;
    float d = p->distance;
    for (auto& e : _entries) {
        // With the player at 100 and the default window, 92 to 185 is in range; a reachAhead of 20
        // makes it 205.
        bool in = e.distance >= d - behind - e.reachBehind && e.distance <= d + ahead + e.reachAhead;
        if (e.spawn) {
            if (in && !e.spawned) {
                // Set before the call, so a spawn that returns null is not tried again.
                e.spawned = true;
                e.go = Ref<GameObject>(e.spawn());
            } else if (e.spawned && e.distance < d - behind) {
                if (GameObject* go = e.go.Get()) Destroy(go);
                e.go.Reset();
                e.spawn = nullptr; // left behind for good: its maker (and what it holds) goes
            }
            continue;
        }
        GameObject* go = e.go.Get();
        if (go && go->activeSelf() != in) {
            go->SetActive(in);
            if (in && e.onShown) e.onShown(go);
        }
    }
}

int TrackWindow::ActiveCount() const {
    int n = 0;
    for (auto& e : _entries)
        if (e.go && e.go->activeSelf()) ++n;
    return n;
}

void TrackWindow::Update() {
    if ((_wait -= Time::deltaTime()) > 0) return;
    _wait = interval;
    Refresh();
}

} // namespace CpiTemplate::Game::Scripts
