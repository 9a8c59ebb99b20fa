#pragma once
// TrueType fonts through stb_truetype. Glyphs are baked on demand into one coverage atlas per pixel
// size (Latin-1). The default faces are DejaVu Sans and DejaVu Sans Bold from the system.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Texture.h"

namespace Engine {

class Font {
public:
    // A glyph at one pixel size: the quad relative to the pen on the baseline (y up) and its atlas uv.
    struct Glyph {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        float advance = 0;
    };
    struct Metrics {
        float ascent = 0, descent = 0, lineGap = 0; // pixels at the size asked for; descent is negative
        float lineHeight() const { return ascent - descent + lineGap; }
    };

    // Null when the file cannot be read or is not a font.
    static std::shared_ptr<Font> Load(const std::string& path);
    // DejaVu Sans (bold: DejaVu Sans Bold). Looked up in GR_FONT_DIR, assets/fonts, then the system.
    // Null when no font file is found (text then lays out with empty glyphs).
    static std::shared_ptr<Font> Default(bool bold = false);

    const std::string& path() const { return _path; }
    Metrics GetMetrics(int pixelSize) const;
    // False for characters the atlas does not hold (they are skipped).
    bool GetGlyph(int pixelSize, uint32_t codepoint, Glyph& out);
    // Atlas of one pixel size (single channel coverage).
    std::shared_ptr<Texture2D> GetAtlas(int pixelSize);

    ~Font();

private:
    struct Atlas;
    Font() = default;
    Atlas& AtlasFor(int pixelSize);
    std::string _path;
    std::vector<unsigned char> _data;
    struct Info;
    std::unique_ptr<Info> _info;
    std::map<int, std::unique_ptr<Atlas>> _atlases;
};

} // namespace Engine
