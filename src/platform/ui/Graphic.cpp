/*
 * Builds the quads that images hand to their canvas. Each Populate takes the local rect from the
 * RectTransform, chooses a uv rect and a texture, and scales the colour's alpha by the given one.
 * AddRectQuad then moves the rect's corners to world space and appends a single quad. The rect
 * transform is looked up through a cached pointer.
 */
#include "platform/ui/Graphic.h"

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Texture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

void Graphic::Awake() { _rect = EnsureRectTransform(this); }

RectTransform* Graphic::rectTransform() {
    // Covers a call made before Awake as well as a rect transform destroyed since it was cached.
    if (!_rect || _rect->IsDestroyed()) _rect = EnsureRectTransform(this);
    return _rect;
}

Canvas* Graphic::canvas() const { return gameObject()->GetComponentInParent<Canvas>(); }

bool Graphic::HitTest(Vector2 p) { return rectTransform()->ContainsScreenPoint(p); }

void Graphic::AddRectQuad(std::vector<UiQuad>& out, const Rect& r, const Rect& uv, const Color& c, const Texture* t) {
    Matrix4x4 m = transform()->localToWorldMatrix();
    UiQuad q;
    q.corners[0] = Vector3(m * Vector4(r.xMin(), r.yMin(), 0, 1));
    q.corners[1] = Vector3(m * Vector4(r.xMin(), r.yMax(), 0, 1));
    q.corners[2] = Vector3(m * Vector4(r.xMax(), r.yMax(), 0, 1));
    q.corners[3] = Vector3(m * Vector4(r.xMax(), r.yMin(), 0, 1));
    q.uv[0] = {uv.xMin(), uv.yMin()};
    q.uv[1] = {uv.xMin(), uv.yMax()};
    q.uv[2] = {uv.xMax(), uv.yMax()};
    q.uv[3] = {uv.xMax(), uv.yMin()};
    q.color = c;
    q.texture = t;
    out.push_back(q);
}

void Image::Populate(std::vector<UiQuad>& out, float alpha) {
    Rect r = rectTransform()->rect();
    Rect uv = _sprite ? _sprite->uv : Rect(0, 0, 1, 1);
    if (_filled) {
        if (_fill <= 0) return;
        // Rect and uv shrink together, so the picture is cropped, not squeezed: a fill of 0.25 on
        // a 200 wide rect with whole-texture uv gives width 50 and uv width 0.25. The minimum
        // edges stay put.
        if (_fillMethod == FillMethod::Horizontal) { r.width *= _fill; uv.width *= _fill; }
        else { r.height *= _fill; uv.height *= _fill; }
    }
    Color c = _color;
    c.a *= alpha;
    AddRectQuad(out, r, uv, c, _sprite ? _sprite->texture.get() : nullptr);
}

void RawImage::Populate(std::vector<UiQuad>& out, float alpha) {
    Color c = _color;
    c.a *= alpha;
    AddRectQuad(out, rectTransform()->rect(), _uv, c, _texture.get());
}

} // namespace Engine
