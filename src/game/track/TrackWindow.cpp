#include "game/track/TrackWindow.h"

#include "platform/core/GameObject.h"
#include "platform/spline/SplineFollower.h"
#include "platform/time/Time.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;

void TrackWindow::Add(GameObject* go, float distance) { _entries.push_back({Ref<GameObject>(go), distance}); }

void TrackWindow::Refresh() {
    auto* p = player.Get();
    if (!p) return;
    float d = p->distance;
    for (auto& e : _entries) {
        GameObject* go = e.go.Get();
        if (!go) continue;
        bool in = e.distance >= d - behind && e.distance <= d + ahead;
        if (go->activeSelf() != in) go->SetActive(in);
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
