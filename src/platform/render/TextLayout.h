#pragma once
// Lays out (rich) text in a box: word wrap, alignment, and the tags <b>, <i>, <color=#RRGGBB[AA]>,
// <size=N>, <link="id"> (with their closing tags) and <br>. Unknown tags stay as literal text.
// Shared by UI text and 3D text labels.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Geometry.h"

namespace Engine {

class Font;
class Texture2D;

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

struct TextSettings {
    float fontSize = 14;       // box units (canvas units for UI, world units for labels)
    float pixelsPerUnit = 1;   // atlas pixels per box unit (sharpness)
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;
    bool richText = true;
    float lineSpacing = 1;
    Color color = Color::White();
    bool bold = false;
};

struct TextGlyphQuad {
    Rect rect;          // box units, relative to the box's lower-left corner
    Rect uv;
    Color color;
    bool colorTagged = false; // colour from a <color> tag (else the settings' colour)
    bool bold = false;  // which atlas
    int pixelSize = 0;  // which atlas size
    int link = -1;      // index into links, or -1
};

struct TextLink {
    std::string id;
    std::string text;
};

struct TextLayoutResult {
    std::vector<TextGlyphQuad> quads;
    std::vector<TextLink> links;
    Vector2 preferredSize{0, 0}; // size of the laid-out text
    int lineCount = 0;
    std::string plainText; // text without tags
};

// Lays `text` out in a box of `boxSize` (width bounds wrapping; height only aligns).
TextLayoutResult LayoutText(const std::string& text, const TextSettings& settings, Vector2 boxSize);

// Atlas texture of one quad's face and size.
std::shared_ptr<Texture2D> GlyphAtlas(bool bold, int pixelSize);

// Parses "#RRGGBB" / "#RRGGBBAA" (or a few colour names); false when it is neither.
bool ParseHtmlColor(const std::string& s, Color& out);

} // namespace Engine
