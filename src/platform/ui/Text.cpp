/*
 * Lays out rich text and turns the resulting glyph quads into UI quads, screen rects and link
 * hits. The public queries and Populate go through Layout, which redoes the work when the text,
 * the box or a compared setting has changed. Setters therefore just store values. Glyph rects are
 * relative to the box's minimum corner and are shifted by the rect's origin before use.
 */
#include "platform/ui/Text.h"

#include <cmath>

#include "platform/core/Transform.h"
#include "platform/render/Texture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace Engine {

const TextLayoutResult& Text::Layout() {
    TextSettings st;
    st.fontSize = _fontSize;
    Vector3 ls = transform()->lossyScale();
    // Atlas pixels per canvas unit: the on-screen scale, rounded to quarter steps to limit atlases.
    float ppu = std::max(0.25f, std::round(std::abs(ls.y) * 4.f) / 4.f);
    // A scale of 1.1 rounds to 1 and 1.2 rounds to 1.25, so small scale changes often reuse the
    // cached layout.
    st.pixelsPerUnit = ppu;
    st.alignment = _alignment;
    st.wrap = _wrap;
    st.richText = _richText;
    st.lineSpacing = _lineSpacing;
    // The text's own colour is applied in Populate, so changing it needs no new layout, and the
    // comparison below leaves colour out.
    st.color = Color::White();
    st.bold = _bold;
    Vector2 box = rectTransform()->rect().size();
    bool same = _layoutText == _text && box == _layoutBox && st.fontSize == _layoutSettings.fontSize &&
                st.pixelsPerUnit == _layoutSettings.pixelsPerUnit && st.alignment == _layoutSettings.alignment &&
                st.wrap == _layoutSettings.wrap && st.richText == _layoutSettings.richText &&
                st.lineSpacing == _layoutSettings.lineSpacing && st.bold == _layoutSettings.bold;
    if (!same) {
        _layout = LayoutText(_text, st, box);
        _layoutText = _text;
        _layoutSettings = st;
        _layoutBox = box;
    }
    return _layout;
}

Vector2 Text::preferredSize() { return Layout().preferredSize; }
const std::vector<TextLink>& Text::links() { return Layout().links; }

void Text::Populate(std::vector<UiQuad>& out, float alpha) {
    const auto& lay = Layout();
    Rect r = rectTransform()->rect();
    for (const auto& q : lay.quads) {
        // Tag colours replace the text colour's rgb; alpha multiplies.
        Color c = q.colorTagged ? q.color : _color;
        // An untagged glyph already carries _color's alpha; multiplying it here too would apply it
        // twice.
        if (q.colorTagged) c.a *= _color.a;
        c.a *= alpha;
        auto atlas = GlyphAtlas(q.bold, q.pixelSize);
        // With a centred pivot and a box 200 wide, r.x is -100, so a glyph at 10 lands at -90.
        Rect gr(r.x + q.rect.x, r.y + q.rect.y, q.rect.width, q.rect.height);
        AddRectQuad(out, gr, q.uv, c, atlas.get());
    }
}

std::vector<Rect> Text::GlyphScreenRects() {
    std::vector<Rect> out;
    const auto& lay = Layout();
    Rect r = rectTransform()->rect();
    Matrix4x4 m = transform()->localToWorldMatrix();
    for (const auto& q : lay.quads) {
        Vector3 a = Vector3(m * Vector4(r.x + q.rect.xMin(), r.y + q.rect.yMin(), 0, 1));
        Vector3 b = Vector3(m * Vector4(r.x + q.rect.xMax(), r.y + q.rect.yMax(), 0, 1));
        // Min and abs keep the size positive when a negative scale swaps the two corners.
        out.emplace_back(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    }
    return out;
}

int Text::FindIntersectingLink(Vector2 p) {
    const auto& lay = Layout();
    // Entry i belongs to quad i: both come from the same cached layout, in the same order.
    auto rects = GlyphScreenRects();
    for (size_t i = 0; i < lay.quads.size(); ++i)
        if (lay.quads[i].link >= 0 && rects[i].Contains(p)) return lay.quads[i].link;
    return -1;
}

std::string Text::FindLinkAt(Vector2 p) {
    int i = FindIntersectingLink(p);
    return i >= 0 ? Layout().links[static_cast<size_t>(i)].id : std::string();
}

} // namespace Engine
