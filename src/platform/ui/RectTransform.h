#pragma once
// The rectangle of a UI object, next to its Transform.
//
// UI world space is screen pixels: a canvas places its Transform at the screen centre with its scale
// factor, so Transform::position() of any UI object is its pivot's screen position (origin at the
// bottom-left). The Transform's local position is what moves the object (tweens may drive it);
// anchoredPosition is that position relative to the anchor reference point in the parent's rect,
// and is kept when the parent's rect changes (its size, pivot or anchors, or a screen resize): a
// change made through this class re-places the children at once, so every child's rect is measured
// from its parent's current rect corners; the canvas layout pass catches changes made around it.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Geometry.h"

namespace Engine {

class RectTransform : public Component {
public:
    Vector2 anchorMin() const { return _anchorMin; }
    Vector2 anchorMax() const { return _anchorMax; }
    Vector2 pivot() const { return _pivot; }
    Vector2 sizeDelta() const { return _sizeDelta; }
    // Anchors and pivot changes keep anchoredPosition. Every setter re-places the children.
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v);

    // The pivot's offset from the anchor reference point: the point between the anchor positions
    // (parent rect min + anchor * parent size) weighted by this object's pivot.
    Vector2 anchoredPosition() const;
    void SetAnchoredPosition(Vector2 p);

    // Stretch to the parent's rect (anchors 0..1, no size delta, centred).
    void StretchToParent();
    // Fixed size at the parent's centre.
    void SetCentered(Vector2 size, Vector2 anchoredPos = {0, 0});

    // Own rect in local units, relative to the pivot.
    Rect rect() const;
    // The four corners in world (screen pixel) space: bottom-left, top-left, top-right, bottom-right.
    void GetWorldCorners(Vector3 out[4]) const;
    // Axis-aligned screen rectangle around the corners.
    Rect screenRect() const;
    // True when the screen point lies inside the (possibly rotated) rect.
    bool ContainsScreenPoint(Vector2 p) const;

    // The parent's rect transform (null at a canvas root).
    RectTransform* parentRect() const;
    // Re-parents keeping the on-screen position (or keeping anchoredPosition when false).
    void SetParent(RectTransform* parent, bool keepScreenPosition = true);

    // Keeps anchoredPosition across parent size changes; run by canvases before layout-dependent work.
    void SyncLayout();

    void Awake() override;

private:
    // The anchor reference in the parent's local space (whose origin is the parent's pivot).
    Vector2 AnchorReference() const;
    // True while _lastRef is the reference the local position was placed from.
    bool RefIsKept() const;
    // Keeps every descendant's anchoredPosition after this rect changed.
    void PlaceChildren();
    Vector2 _anchorMin{0.5f, 0.5f}, _anchorMax{0.5f, 0.5f}, _pivot{0.5f, 0.5f}, _sizeDelta{100, 100};
    // Anchor reference and parent seen at the last sync.
    Vector2 _lastRef{0, 0};
    const Transform* _lastParent = nullptr;
    bool _synced = false;
};

// The object's rect transform, added when missing.
RectTransform* EnsureRectTransform(Component* c);

} // namespace Engine
