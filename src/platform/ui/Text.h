#pragma once
// UI text with a real font (DejaVu Sans) and rich text: <b>, <color=#RRGGBB>, <size=N>, <link="id">.
#include <string>
#include <vector>

#include "platform/render/TextLayout.h"
#include "platform/ui/Graphic.h"

namespace Engine {

class Text : public Graphic {
public:
    const std::string& text() const { return _text; }
    void SetText(std::string t) { _text = std::move(t); }
    float fontSize() const { return _fontSize; }
    void SetFontSize(float s) { _fontSize = s > 1 ? s : 1; }
    TextAnchor alignment() const { return _alignment; }
    void SetAlignment(TextAnchor a) { _alignment = a; }
    bool richText() const { return _richText; }
    void SetRichText(bool on) { _richText = on; }
    bool wrap() const { return _wrap; }
    void SetWrap(bool on) { _wrap = on; }
    bool bold() const { return _bold; }
    void SetBold(bool on) { _bold = on; }
    float lineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float s) { _lineSpacing = s; }

    // Size the text needs (canvas units).
    Vector2 preferredSize();
    // The links of the text, in order.
    const std::vector<TextLink>& links();
    // Index of the link whose glyphs lie under the screen point, or -1.
    int FindIntersectingLink(Vector2 screenPoint);
    // Id of that link, or "" when none.
    std::string FindLinkAt(Vector2 screenPoint);
    // Screen rectangles of the glyphs (for tests and hit tests).
    std::vector<Rect> GlyphScreenRects();

    void Populate(std::vector<UiQuad>& out, float alpha) override;

private:
    const TextLayoutResult& Layout();
    std::string _text;
    float _fontSize = 14;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    bool _richText = true, _wrap = true, _bold = false;
    float _lineSpacing = 1;
    // Cache of the last layout and the inputs it was made from.
    TextLayoutResult _layout;
    std::string _layoutText;
    TextSettings _layoutSettings;
    Vector2 _layoutBox{-1, -1};
};

using TextLabel = Text;

} // namespace Engine
