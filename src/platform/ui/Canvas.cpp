/*
 * Lays out canvases, lists what they draw and answers the group and mask queries that walk up the
 * hierarchy. Each canvas registers itself in a per-run list when constructed.
 * SortedDrawingCanvases filters and orders that list, and CollectGraphics then gives the graphics
 * of one canvas from back to front. Overriding canvases are left out of the canvas around them, so
 * the two methods must agree on which canvases draw for themselves.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/core/Transform.h"
#include "platform/input/Screen.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace Engine {

namespace {
// A run's canvases, in creation order (Engine::RunState: they end with the run).
struct CanvasRun {
    std::vector<Canvas*> all;
    // Pre-incremented for each new canvas, so later ones get higher numbers, which break ties in
    // sorting order.
    long serial = 0;
};
std::vector<Canvas*>& AllCanvases() { return RunState<CanvasRun>().all; }
} // namespace

Canvas::Canvas() : _serial(++RunState<CanvasRun>().serial) {
    UiSystem::Ensure();
    AllCanvases().push_back(this);
}

Canvas::~Canvas() {
    auto& v = AllCanvases();
    // The list holds raw pointers, so an entry left behind would dangle.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Canvas::Awake() {
    EnsureRectTransform(this);
    UpdateLayout();
}

bool Canvas::isRootCanvas() const {
    Transform* p = transform()->parent();
    // The search starts at the parent, so this canvas cannot find itself.
    return !p || !p->gameObject()->GetComponentInParent<Canvas>();
}

Canvas* Canvas::drawingCanvas() {
    if (isRootCanvas() || _overrideSorting) return this;
    Canvas* parent = transform()->parent()->gameObject()->GetComponentInParent<Canvas>();
    // Climbs until it meets a root or an overriding canvas, so content nested several levels deep
    // still ends at one drawing canvas.
    return parent ? parent->drawingCanvas() : this;
}

float Canvas::scaleFactor() const {
    // A nested canvas takes the scale of the root, and its own reference resolution has no effect.
    if (!isRootCanvas()) {
        Canvas* parent = transform()->parent()->gameObject()->GetComponentInParent<Canvas>();
        return parent ? parent->scaleFactor() : 1.f;
    }
    if (_referenceResolution.x <= 0 || _referenceResolution.y <= 0) return 1.f;
    float lw = std::log2(Screen::width() / _referenceResolution.x);
    float lh = std::log2(Screen::height() / _referenceResolution.y);
    // Blending logarithms makes opposite ratios cancel. A screen twice as wide and half as tall as
    // the reference gives lw 1 and lh -1; match 0.5 blends them to 0, a factor of 1, where the
    // plain average would be 1.25.
    return std::pow(2.f, lw + (lh - lw) * _match);
}

void Canvas::UpdateLayout() {
    auto* rt = EnsureRectTransform(this);
    if (isRootCanvas()) {
        // The root covers the screen: pivot at the centre, one canvas unit = scaleFactor pixels.
        float s = scaleFactor();
        Transform* t = transform();
        rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt->SetPivot({0.5f, 0.5f});
        // The size is divided by the same factor the transform is scaled by, so the product is the
        // screen size: 1920 pixels at factor 2 become 960 units.
        rt->SetSizeDelta({Screen::width() / s, Screen::height() / s});
        t->SetPosition({Screen::width() * 0.5f, Screen::height() * 0.5f, 0});
        t->SetRotation(Quaternion(1, 0, 0, 0));
        t->SetLocalScale({s, s, s});
    }
    // Parents first, so each child sees its parent's new rect.
    std::vector<Transform*> stack{transform()};
    while (!stack.empty()) {
        Transform* cur = stack.back();
        stack.pop_back();
        if (cur != transform())
            if (auto* r = cur->gameObject()->GetComponent<RectTransform>()) r->SyncLayout();
        const auto& ch = cur->children();
        // Pushed in reverse so that the first sibling is popped first, which keeps the walk in
        // hierarchy order.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
}

std::vector<Graphic*> Canvas::CollectGraphics() {
    std::vector<Graphic*> out;
    std::vector<Transform*> stack{transform()};
    while (!stack.empty()) {
        Transform* cur = stack.back();
        stack.pop_back();
        GameObject* go = cur->gameObject();
        // Skipping before the children are pushed drops the whole subtree.
        if (!go->activeInHierarchy()) continue;
        // SortedDrawingCanvases lists such a canvas separately, so entering it here would draw its
        // graphics twice. If it is disabled, its graphics stay with this canvas.
        if (cur != transform())
            if (auto* c = go->GetComponent<Canvas>(); c && c->isActiveAndEnabled() && c->overrideSorting()) continue;
        for (auto* g : go->GetComponents<Graphic>())
            if (g->isActiveAndEnabled()) out.push_back(g);
        const auto& ch = cur->children();
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

std::vector<Canvas*> Canvas::SortedDrawingCanvases() {
    std::vector<Canvas*> out;
    for (Canvas* c : AllCanvases())
        if (!c->IsDestroyed() && c->isActiveAndEnabled() && (c->isRootCanvas() || c->overrideSorting())) out.push_back(c);
    // Sorting order decides first and the serial only on ties, so order 0 with serial 2 comes
    // before order 5 with serial 1.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
        return a->_sortingOrder != b->_sortingOrder ? a->_sortingOrder < b->_sortingOrder : a->_serial < b->_serial;
    });
    return out;
}

float CanvasGroup::AlphaFor(const Component* c) {
    float a = 1;
    for (const Transform* t = c->transform(); t; t = t->parent()) {
        for (auto* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->isActiveAndEnabled()) continue;
            a *= g->_alpha;
            // The group's own alpha is already multiplied in; only groups further up are left out.
            // Without this stop, 0.5 inside 0.5 gives 0.25.
            if (g->_ignoreParents) return a;
        }
    }
    return a;
}

bool CanvasGroup::InteractableFor(const Component* c) {
    for (const Transform* t = c->transform(); t; t = t->parent())
        for (auto* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->isActiveAndEnabled()) continue;
            // Tested before the ignore flag, so a group that ignores its parents can still switch
            // off its own subtree.
            if (!g->_interactable) return false;
            if (g->_ignoreParents) return true;
        }
    return true;
}

// Same walk as InteractableFor: one group that is off, up to and including the nearest one that
// ignores its parents, is enough to let pointers through.
bool CanvasGroup::BlocksRaycastsFor(const Component* c) {
    for (const Transform* t = c->transform(); t; t = t->parent())
        for (auto* g : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!g->isActiveAndEnabled()) continue;
            if (!g->_blocksRaycasts) return false;
            if (g->_ignoreParents) return true;
        }
    return true;
}

// When this returns false, out has not been written, so callers must check the result before using
// the rect.
bool RectMask::ClipRectFor(const Component* c, Rect& out) {
    if (auto* g = dynamic_cast<const Graphic*>(c); g && !g->maskable()) return false;
    bool any = false;
    for (const Transform* t = c->transform(); t; t = t->parent()) {
        auto* m = t->gameObject()->GetComponent<RectMask>();
        if (!m || !m->isActiveAndEnabled()) continue;
        auto* rt = t->gameObject()->GetComponent<RectTransform>();
        if (!rt) continue;
        Rect r = rt->screenRect();
        // The first mask found sets the rect, because out holds no meaningful value until then;
        // later ones can only narrow it.
        out = any ? out.Intersect(r) : r;
        any = true;
    }
    return any;
}

} // namespace Engine
