#pragma once
// Screen-space canvases. A root canvas covers the screen; with a reference resolution it scales its
// content (match 0 = by width, 1 = by height, between: logarithmic blend). Canvases draw after the
// cameras in ascending sortingOrder (creation order on ties); their content draws in hierarchy
// order, so later siblings are on top. A canvas nested in another one draws as part of it unless it
// overrides sorting.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/render/Geometry.h"

namespace Engine {

class Graphic;
class RectTransform;

class Canvas : public Component {
public:
    Canvas();
    ~Canvas() override;

    int sortingOrder() const { return _sortingOrder; }
    void SetSortingOrder(int o) { _sortingOrder = o; }
    // Nested canvases: draw at their own sortingOrder instead of inside the parent canvas.
    bool overrideSorting() const { return _overrideSorting; }
    void SetOverrideSorting(bool on) { _overrideSorting = on; }

    // (0, 0) = no scaling (one canvas unit per pixel).
    Vector2 referenceResolution() const { return _referenceResolution; }
    void SetReferenceResolution(Vector2 r) { _referenceResolution = r; }
    float matchWidthOrHeight() const { return _match; }
    void SetMatchWidthOrHeight(float m) { _match = m; }
    // Pixels per canvas unit.
    float scaleFactor() const;

    bool isRootCanvas() const;
    // The canvas that draws this one (itself when root or overriding sorting).
    Canvas* drawingCanvas();

    // Places the root rect over the screen and keeps children's anchored positions; the UI layer runs
    // this every frame before pointer dispatch and drawing.
    void UpdateLayout();

    // Graphics drawn by this canvas, bottom to top (active, enabled, not under an overriding canvas).
    std::vector<Graphic*> CollectGraphics();

    void Awake() override;

    // Active, enabled canvases that draw (roots and overriding ones), bottom to top.
    static std::vector<Canvas*> SortedDrawingCanvases();

private:
    int _sortingOrder = 0;
    bool _overrideSorting = false;
    Vector2 _referenceResolution{0, 0};
    float _match = 0.5f;
    long _serial;
};

// Fades and gates a subtree: alpha multiplies down the hierarchy; a group with blocksRaycasts off
// (or interactable off) takes its subtree out of pointer hits (or makes its buttons inert).
class CanvasGroup : public Component {
public:
    float alpha() const { return _alpha; }
    void SetAlpha(float a) { _alpha = a < 0 ? 0 : (a > 1 ? 1 : a); }
    bool interactable() const { return _interactable; }
    void SetInteractable(bool on) { _interactable = on; }
    bool blocksRaycasts() const { return _blocksRaycasts; }
    void SetBlocksRaycasts(bool on) { _blocksRaycasts = on; }
    // Stops the parents' groups from applying below this one.
    bool ignoreParentGroups() const { return _ignoreParents; }
    void SetIgnoreParentGroups(bool on) { _ignoreParents = on; }

    // Combined values for an object (walking up to the canvas).
    static float AlphaFor(const Component* c);
    static bool InteractableFor(const Component* c);
    static bool BlocksRaycastsFor(const Component* c);

private:
    float _alpha = 1;
    bool _interactable = true, _blocksRaycasts = true, _ignoreParents = false;
};

// Clips the drawing and pointer hits of its subtree to its rect (axis-aligned screen rect).
class RectMask : public Component {
public:
    // The clip rect of an object: intersection of every enabled RectMask above it (and on it);
    // false when nothing clips (or the object is a graphic that is not maskable).
    static bool ClipRectFor(const Component* c, Rect& out);
};

} // namespace Engine
