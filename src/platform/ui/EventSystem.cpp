/*
 * Turns queued pointer actions into calls on the handler interfaces of UI objects. Process keeps
 * one state record per pointer id and hands it to the down, move or up handler, each of which
 * raycasts again at the new position. A down stores the press and drag targets, moves use them to
 * start and continue a drag, and an up delivers the closing events and clears them. Targets are
 * held as Refs because an object can vanish between events, so each is fetched and tested for null
 * before use.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>

#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/time/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace Engine {

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 p) {
    // Hit tests and clip rects depend on the current layout, so it is refreshed before anything is
    // tested.
    UiSystem::UpdateLayouts();
    std::vector<RaycastResult> out;
    auto canvases = Canvas::SortedDrawingCanvases();
    // Canvases and graphics both come in drawing order, so walking them backwards puts the
    // top-most hit first, which the handlers rely on when they take front().
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* c = *it;
        auto graphics = c->CollectGraphics();
        // The index is signed so that it can reach -1 and end the loop; an empty list starts
        // there.
        for (int i = static_cast<int>(graphics.size()) - 1; i >= 0; --i) {
            Graphic* g = graphics[static_cast<size_t>(i)];
            if (!g->raycastTarget() || !CanvasGroup::BlocksRaycastsFor(g)) continue;
            Rect clip;
            // A masked graphic is hit only where it is visible, even if its own shape reaches
            // further.
            if (RectMask::ClipRectFor(g, clip) && !clip.Contains(p)) continue;
            if (!g->HitTest(p)) continue;
            RaycastResult r;
            r.gameObject = Ref<GameObject>(g->gameObject());
            r.graphic = g;
            r.screenPosition = p;
            r.sortingOrder = c->sortingOrder();
            r.depth = i;
            out.push_back(r);
        }
    }
    return out;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    // Since -1 matches every pointer, it cannot single out a pointer whose own id is -1.
    for (auto& [id, e] : _pointers)
        if ((pointerId == -1 || id == pointerId) && e.pointerEnter) return true;
    return false;
}

const PointerEventData* EventSystem::GetPointer(int pointerId) const {
    auto it = _pointers.find(pointerId);
    return it == _pointers.end() ? nullptr : &it->second;
}

void EventSystem::Process() {
    // Taken before the switch is tested, so actions queued while sending is off are not replayed
    // later.
    auto actions = Input::TakePointerActions();
    if (!sendNavigationEvents) return;
    for (const PointerAction& a : actions) {
        auto& e = _pointers[a.pointerId];
        e.pointerId = a.pointerId;
        // Must come before position is overwritten, as it needs the previous one.
        e.delta = a.position - e.position;
        e.position = a.position;
        switch (a.kind) {
        // A new press may land far from the pointer's last position, and that jump is not a
        // movement.
        case PointerAction::Kind::Down: e.delta = {0, 0}; HandleDown(e); break;
        case PointerAction::Kind::Move: HandleMove(e); break;
        case PointerAction::Kind::Up: HandleUp(e); break;
        }
    }
}

// Compares the old hover list with the new chain, so shared parents get no event. Moving from one
// child of a panel to its sibling sends exit to the first and enter to the second, and nothing to
// the panel.
void EventSystem::UpdateHover(PointerEventData& e, GameObject* target) {
    // The chain from the target up to its root gets enter; objects left behind get exit.
    std::vector<GameObject*> chain;
    for (GameObject* g = target; g; g = g->transform()->parent() ? g->transform()->parent()->gameObject() : nullptr)
        chain.push_back(g);
    std::vector<Ref<GameObject>> keep;
    for (auto& h : e.hovered) {
        GameObject* g = h.Get();
        // An object that no longer exists is dropped from the list without an exit.
        if (!g) continue;
        if (std::find(chain.begin(), chain.end(), g) == chain.end())
            ExecuteEvents::Execute<IPointerExitHandler>(g, [&](IPointerExitHandler& x) { x.OnPointerExit(e); });
        else
            keep.push_back(h);
    }
    e.hovered = keep;
    // Walks from the root down, so parents get their enter before their children.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        GameObject* g = *it;
        bool had = std::any_of(e.hovered.begin(), e.hovered.end(), [&](const Ref<GameObject>& r) { return r.Get() == g; });
        if (had) continue;
        e.hovered.emplace_back(g);
        ExecuteEvents::Execute<IPointerEnterHandler>(g, [&](IPointerEnterHandler& x) { x.OnPointerEnter(e); });
    }
    // Set last, so exit and enter handlers still see the previous target here.
    e.pointerEnter = Ref<GameObject>(target);
}

void EventSystem::HandleDown(PointerEventData& e) {
    auto hits = RaycastAll(e.position);
    // With no hit the result is empty and target is null, so the hover chain empties and no object
    // takes the press or drag.
    RaycastResult top = hits.empty() ? RaycastResult{} : hits.front();
    GameObject* target = top.gameObject.Get();
    e.pointerCurrentRaycast = top;
    e.pointerPressRaycast = top;
    e.pressPosition = e.position;
    e.eligibleForClick = true;
    e.dragging = false;
    UpdateHover(e, target);
    GameObject* press = ExecuteEvents::GetEventHandler<IPointerDownHandler>(target);
    if (press) ExecuteEvents::Execute<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
    else press = ExecuteEvents::GetEventHandler<IPointerClickHandler>(target);
    float now = Time::unscaledTime();
    if (press && press == e.pointerPress.Get() && now - e.clickTime < 0.3f) ++e.clickCount;
    else e.clickCount = 1;
    e.clickTime = now;
    e.pointerPress = Ref<GameObject>(press);
    e.rawPointerPress = Ref<GameObject>(target);
    // Found through IDragHandler alone, so an object with only begin or end drag handlers is not
    // chosen.
    e.pointerDrag = Ref<GameObject>(ExecuteEvents::GetEventHandler<IDragHandler>(target));
}

void EventSystem::HandleMove(PointerEventData& e) {
    // A down over empty space also counts as pressed, because it sets eligibleForClick even
    // without a target.
    bool pressed = static_cast<bool>(e.rawPointerPress) || e.eligibleForClick || e.dragging;
    auto hits = RaycastAll(e.position);
    RaycastResult top = hits.empty() ? RaycastResult{} : hits.front();
    e.pointerCurrentRaycast = top;
    // A held touch keeps its hover chain until release; the mouse hovers freely.
    if (!pressed || e.pointerId < 0) UpdateHover(e, top.gameObject.Get());
    GameObject* drag = e.pointerDrag.Get();
    if (!pressed || !drag) return;
    if (!e.dragging) {
        Vector2 moved = e.position - e.pressPosition;
        // Compares squared lengths. With threshold 10, a move of (6, 8) gives 100, which is not
        // below 100, so the drag starts. With threshold 0 this test cannot fail, so the second one
        // rejects actions that did not move.
        if (glm::dot(moved, moved) < static_cast<float>(pixelDragThreshold * pixelDragThreshold) ||
            (pixelDragThreshold == 0 && e.delta == Vector2(0, 0)))
            return;
        e.dragging = true;
        ExecuteEvents::Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
        // The press now belongs to the drag: a different press target gets its up and no click.
        GameObject* press = e.pointerPress.Get();
        // An object that takes both press and drag keeps the press and gets its up on release.
        if (press && press != drag) {
            ExecuteEvents::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
            e.eligibleForClick = false;
            e.pointerPress = Ref<GameObject>();
        }
    }
    // Fetched again because the handlers above may have destroyed the object. The action that
    // begins a drag also sends its first drag event.
    if (e.pointerDrag) ExecuteEvents::Execute<IDragHandler>(e.pointerDrag.Get(), [&](IDragHandler& h) { h.OnDrag(e); });
}

void EventSystem::HandleUp(PointerEventData& e) {
    auto hits = RaycastAll(e.position);
    RaycastResult top = hits.empty() ? RaycastResult{} : hits.front();
    e.pointerCurrentRaycast = top;
    GameObject* press = e.pointerPress.Get();
    if (press) ExecuteEvents::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    GameObject* clickHere = ExecuteEvents::GetEventHandler<IPointerClickHandler>(top.gameObject.Get());
    // Up comes before click, and the click needs the release to resolve to the object that took
    // the press.
    if (press && e.eligibleForClick && clickHere == press)
        ExecuteEvents::Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    if (e.dragging && e.pointerDrag)
        ExecuteEvents::Execute<IEndDragHandler>(e.pointerDrag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    // Cleared only after the handlers have run, so they can still read the press and drag state.
    e.dragging = false;
    e.eligibleForClick = false;
    e.pointerPress = Ref<GameObject>();
    e.rawPointerPress = Ref<GameObject>();
    e.pointerDrag = Ref<GameObject>();
    // A lifted touch leaves everything; the mouse stays over what it is on.
    UpdateHover(e, e.pointerId < 0 ? top.gameObject.Get() : nullptr);
}

} // namespace Engine
