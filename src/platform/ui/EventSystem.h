#pragma once
// Pointer events for UI objects. Once per frame the event system takes the queued pointer actions
// (mouse, touch or ScriptedPointer), raycasts each against the UI — top-most canvas first, and
// within a canvas the last-drawn graphic first — and calls the handler interfaces of the hit object
// (or the nearest parent that implements them): down, up, click, enter, exit, begin drag, drag and
// end drag. A drag starts on the first movement while pressed (drag threshold 0).
#include <map>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Math.h"

namespace Engine {

class EventSystem;
class Graphic;

struct RaycastResult {
    Ref<GameObject> gameObject;
    Graphic* graphic = nullptr;
    Vector2 screenPosition{0, 0};
    int sortingOrder = 0;
    int depth = 0; // draw index within its canvas
    bool isValid() const { return static_cast<bool>(gameObject); }
};

class PointerEventData {
public:
    PointerEventData() = default;
    explicit PointerEventData(EventSystem* /*system*/) {}

    int pointerId = -1;
    Vector2 position{0, 0};      // screen pixels, origin bottom-left
    Vector2 pressPosition{0, 0}; // where the pointer went down
    Vector2 delta{0, 0};         // movement since the previous event of this pointer
    bool dragging = false;
    bool eligibleForClick = false;
    int clickCount = 0;
    float clickTime = 0;
    Ref<GameObject> pointerEnter;   // object the pointer is over
    Ref<GameObject> pointerPress;   // object that took the press
    Ref<GameObject> rawPointerPress;
    Ref<GameObject> pointerDrag;    // object that takes the drag
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Ref<GameObject>> hovered;
};

struct IPointerDownHandler { virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(const PointerEventData& e) = 0; };
struct IPointerUpHandler { virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(const PointerEventData& e) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(const PointerEventData& e) = 0; };
struct IPointerEnterHandler { virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(const PointerEventData& e) = 0; };
struct IPointerExitHandler { virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(const PointerEventData& e) = 0; };
struct IBeginDragHandler { virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(const PointerEventData& e) = 0; };
struct IDragHandler { virtual ~IDragHandler() = default; virtual void OnDrag(const PointerEventData& e) = 0; };
struct IEndDragHandler { virtual ~IEndDragHandler() = default; virtual void OnEndDrag(const PointerEventData& e) = 0; };

namespace ExecuteEvents {
// The object itself or the nearest parent with an active, enabled component implementing H.
template <class H>
GameObject* GetEventHandler(GameObject* go) {
    for (; go; go = go->transform()->parent() ? go->transform()->parent()->gameObject() : nullptr)
        for (auto& c : go->components())
            if (!c->IsDestroyed() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return go;
    return nullptr;
}
// Calls `fn` on every active, enabled H of `go`; true when there was one.
template <class H, class F>
bool Execute(GameObject* go, F fn) {
    if (!go) return false;
    std::vector<H*> targets;
    for (auto& c : go->components())
        if (!c->IsDestroyed() && c->isActiveAndEnabled())
            if (auto* h = dynamic_cast<H*>(c.get())) targets.push_back(h);
    for (auto* h : targets) fn(*h);
    return !targets.empty();
}
} // namespace ExecuteEvents

class EventSystem {
public:
    // The event system of the current run (created with the UI layer).
    static EventSystem* current();

    // Pixels the pointer must move before a drag starts (0: on any movement).
    int pixelDragThreshold = 0;
    // Off: queued pointer actions are dropped.
    bool sendNavigationEvents = true;

    // Every UI target under the point, top-most first.
    std::vector<RaycastResult> RaycastAll(Vector2 screenPoint);
    // True when a pointer (any when -1) is over a UI target.
    bool IsPointerOverGameObject(int pointerId = -1) const;

    // Dispatches the queued pointer actions now (the frame loop calls this at its start).
    void Process();
    // State of one pointer (null when unknown).
    const PointerEventData* GetPointer(int pointerId) const;

private:
    void HandleDown(PointerEventData& e);
    void HandleMove(PointerEventData& e);
    void HandleUp(PointerEventData& e);
    void UpdateHover(PointerEventData& e, GameObject* target);
    std::map<int, PointerEventData> _pointers;
};

} // namespace Engine
