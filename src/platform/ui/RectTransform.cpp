/*
 * Computes UI rects from anchors, pivot and size delta, and keeps each object's offset from its
 * anchor reference when the parent's rect changes. Sizes are worked out on demand up the parent
 * chain, while positions live in the Transform. _lastRef and _lastParent record which reference
 * the local position was placed from. The setters therefore read the anchored position, change
 * their fields, place the object again, and then let PlaceChildren walk down the tree.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace Engine {

RectTransform* EnsureRectTransform(Component* c) {
    auto* rt = c->GetComponent<RectTransform>();
    return rt ? rt : c->gameObject()->AddComponent<RectTransform>();
}

void RectTransform::Awake() {
    // Placed while asleep (bound from a template): the parent may have changed its rect since.
    if (_synced) {
        // A sync here moves the object by whatever the reference shifted; just recording the new
        // reference would turn that shift into a change of anchoredPosition.
        SyncLayout();
        return;
    }
    _lastParent = transform()->parent();
    _lastRef = AnchorReference();
    _synced = true;
}

RectTransform* RectTransform::parentRect() const {
    Transform* p = transform()->parent();
    return p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
}

Rect RectTransform::rect() const {
    Vector2 parentSize(0, 0);
    if (auto* p = parentRect()) parentSize = p->rect().size();
    // Equal anchors leave just the size delta. With a parent 800 wide, anchors 0.25 to 0.75 and a
    // delta of 20, the width is 800 * 0.5 + 20 = 420, and a pivot of 0.5 puts the left edge at
    // -210.
    Vector2 size = parentSize * (_anchorMax - _anchorMin) + _sizeDelta;
    return Rect(-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y);
}

Vector2 RectTransform::AnchorReference() const {
    auto* p = parentRect();
    if (!p) return {0, 0};
    Rect pr = p->rect(); // corners relative to the parent's pivot, the origin of our local position
    Vector2 aMin(pr.x + pr.width * _anchorMin.x, pr.y + pr.height * _anchorMin.y);
    Vector2 aMax(pr.x + pr.width * _anchorMax.x, pr.y + pr.height * _anchorMax.y);
    // For a parent rect from -400 to 400 and anchors 0.25 and 0.75, aMin is -200 and aMax is 200:
    // a pivot of 0.5 gives 0, a pivot of 0 gives -200.
    return aMin + (aMax - aMin) * _pivot;
}

// After a change of parent, _lastRef is in the old parent's space and must not be subtracted from
// the new local position.
bool RectTransform::RefIsKept() const { return _synced && transform()->parent() == _lastParent; }

void RectTransform::SyncLayout() {
    const Transform* parent = transform()->parent();
    Vector2 ref = AnchorReference();
    if (RefIsKept() && ref != _lastRef) {
        // Same parent, new parent size: keep anchoredPosition.
        Vector3 lp = transform()->localPosition();
        // If the reference goes from 100 to 150 and the local x is 130, the offset of 30 is kept
        // and x becomes 180. Under a different parent the local position is left alone and just
        // the new reference is recorded.
        Vector2 ap = Vector2(lp) - _lastRef;
        transform()->SetLocalPosition(Vector3(ref + ap, lp.z));
    }
    _lastParent = parent;
    _lastRef = ref;
    _synced = true;
}

void RectTransform::PlaceChildren() {
    // Parents first, so each child measures from its parent's new rect. Descendants under an object
    // without a rect transform do not depend on this rect.
    std::vector<Transform*> stack(transform()->children().begin(), transform()->children().end());
    while (!stack.empty()) {
        Transform* cur = stack.back();
        stack.pop_back();
        auto* r = cur->gameObject()->GetComponent<RectTransform>();
        if (!r) continue;
        r->SyncLayout();
        // Pushed after the sync of cur, so a child is popped once its parent is up to date.
        stack.insert(stack.end(), cur->children().begin(), cur->children().end());
    }
}

Vector2 RectTransform::anchoredPosition() const {
    // Measured from the reference the object was placed from, so a parent change not yet laid out
    // does not leak into the value.
    return Vector2(transform()->localPosition()) - (RefIsKept() ? _lastRef : AnchorReference());
}

void RectTransform::SetAnchoredPosition(Vector2 p) {
    // The reference is stored along with the position; otherwise the next SyncLayout would apply
    // the same shift a second time.
    Vector2 ref = AnchorReference();
    float z = transform()->localPosition().z;
    transform()->SetLocalPosition(Vector3(ref + p, z));
    _lastRef = ref;
    _lastParent = transform()->parent();
    _synced = true;
}

void RectTransform::SetAnchorMin(Vector2 v) { SetAnchors(v, _anchorMax); }
void RectTransform::SetAnchorMax(Vector2 v) { SetAnchors(_anchorMin, v); }

void RectTransform::SetAnchors(Vector2 mn, Vector2 mx) {
    // Must be read before the anchors change, as they feed AnchorReference and the old offset
    // would be lost.
    Vector2 ap = anchoredPosition();
    const bool changed = mn != _anchorMin || mx != _anchorMax;
    _anchorMin = mn;
    _anchorMax = mx;
    SetAnchoredPosition(ap);
    if (changed) PlaceChildren();
}

void RectTransform::SetPivot(Vector2 v) {
    Vector2 ap = anchoredPosition();
    const bool changed = v != _pivot;
    _pivot = v;
    SetAnchoredPosition(ap);
    if (changed) PlaceChildren(); // the rect moved around the children's origin
}

void RectTransform::SetSizeDelta(Vector2 v) {
    // The size delta plays no part in this object's own reference, so its position stays and just
    // the descendants need placing.
    if (v == _sizeDelta) return;
    _sizeDelta = v;
    PlaceChildren();
}

void RectTransform::StretchToParent() {
    _anchorMin = {0, 0};
    _anchorMax = {1, 1};
    _pivot = {0.5f, 0.5f};
    _sizeDelta = {0, 0};
    SetAnchoredPosition({0, 0});
    PlaceChildren();
}

void RectTransform::SetCentered(Vector2 size, Vector2 anchoredPos) {
    _anchorMin = _anchorMax = _pivot = {0.5f, 0.5f};
    _sizeDelta = size;
    SetAnchoredPosition(anchoredPos);
    PlaceChildren();
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
    Rect r = rect();
    Matrix4x4 m = transform()->localToWorldMatrix();
    out[0] = Vector3(m * Vector4(r.xMin(), r.yMin(), 0, 1));
    out[1] = Vector3(m * Vector4(r.xMin(), r.yMax(), 0, 1));
    out[2] = Vector3(m * Vector4(r.xMax(), r.yMax(), 0, 1));
    out[3] = Vector3(m * Vector4(r.xMax(), r.yMin(), 0, 1));
}

Rect RectTransform::screenRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) { x0 = std::min(x0, p.x); x1 = std::max(x1, p.x); y0 = std::min(y0, p.y); y1 = std::max(y1, p.y); }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool RectTransform::ContainsScreenPoint(Vector2 p) const {
    Matrix4x4 inv = transform()->worldToLocalMatrix();
    // The point is given the pivot's world z, which puts it in the plane of an unrotated or
    // z-rotated rect before the inverse transform.
    Vector3 local = Vector3(inv * Vector4(p, transform()->position().z, 1));
    return rect().Contains(Vector2(local));
}

void RectTransform::SetParent(RectTransform* parent, bool keepScreenPosition) {
    // Taken while the old parent is still in place, so it is the offset the object had there.
    Vector2 ap = anchoredPosition();
    transform()->SetParent(parent ? parent->transform() : nullptr, keepScreenPosition);
    if (!keepScreenPosition) SetAnchoredPosition(ap);
    // When the screen position is kept, SetAnchoredPosition is skipped, so the new reference has
    // to be recorded here for later syncs to measure from.
    _lastParent = transform()->parent();
    _lastRef = AnchorReference();
    _synced = true;
    PlaceChildren(); // a stretched rect takes its size from the new parent
}

} // namespace Engine
