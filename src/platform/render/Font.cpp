/*
 * Loads TrueType files through stb_truetype and turns characters into quads and texture
 * coordinates. A request for a glyph or an atlas goes through AtlasFor, which bakes the whole
 * character range for a pixel size on first use and keeps it, so GetGlyph and GetAtlas refer to
 * the same bake. The file's bytes stay in the font because stb reads them again at each bake and
 * metrics call.
 */
#include "platform/render/Font.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

namespace Engine {

namespace {
constexpr int FirstChar = 32;
// 224 entries, for code points 32 to 255.
constexpr int CharCount = 256 - FirstChar; // Latin-1
} // namespace

struct Font::Info {
    stbtt_fontinfo font;
};

struct Font::Atlas {
    std::shared_ptr<Texture2D> texture;
    std::vector<stbtt_packedchar> chars;
};

// Defined here, where Info and Atlas are complete types that unique_ptr can delete.
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    std::shared_ptr<Font> f(new Font());
    // Read at its size: a face is kept for the whole run, without a doubling vector's spare half.
    auto size = static_cast<std::streamoff>(in.tellg());
    // tellg gives -1 on failure, so this covers that as well as an empty file.
    if (size <= 0) return nullptr;
    f->_data.resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(f->_data.data()), size)) return nullptr;
    f->_info = std::make_unique<Info>();
    // stb keeps a pointer into _data, so the vector must not be resized after this.
    if (f->_data.empty() || !stbtt_InitFont(&f->_info->font, f->_data.data(), stbtt_GetFontOffsetForIndex(f->_data.data(), 0)))
        return nullptr;
    f->_path = path;
    return f;
}

std::shared_ptr<Font> Font::Default(bool bold) {
    static std::shared_ptr<Font> cache[2];
    static bool tried[2] = {false, false};
    int i = bold ? 1 : 0;
    // A failed search is remembered too, and the disk is not searched again.
    if (tried[i]) return cache[i];
    tried[i] = true;
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    std::vector<std::filesystem::path> dirs;
    if (const char* d = std::getenv("GR_FONT_DIR")) dirs.emplace_back(d);
#ifdef GR_SOURCE_ASSETS_DIR
    dirs.emplace_back(std::filesystem::path(GR_SOURCE_ASSETS_DIR) / "fonts");
#endif
    dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    for (auto& d : dirs)
        if (auto f = Load((d / file).string())) { cache[i] = f; break; }
    if (!cache[i] && bold) cache[i] = Default(false); // regular face stands in for a missing bold one
    return cache[i];
}

Font::Metrics Font::GetMetrics(int pixelSize) const {
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&_info->font, &a, &d, &g);
    float s = stbtt_ScaleForPixelHeight(&_info->font, static_cast<float>(pixelSize));
    return {a * s, d * s, g * s};
}

Font::Atlas& Font::AtlasFor(int pixelSize) {
    auto& slot = _atlases[pixelSize];
    // A slot whose bake failed is returned as well, without a texture, and is not baked again.
    if (slot) return *slot;
    slot = std::make_unique<Atlas>();
    slot->chars.resize(CharCount);
    // Grow the atlas until the whole range fits.
    for (int side = 256; side <= 4096; side *= 2) {
        std::vector<unsigned char> px(static_cast<size_t>(side) * side, 0);
        stbtt_pack_context pc;
        // Stride 0 means rows without gaps; one pixel of padding keeps neighbouring glyphs apart
        // when filtered.
        if (!stbtt_PackBegin(&pc, px.data(), side, side, 0, 1, nullptr)) break;
        stbtt_PackSetOversampling(&pc, 1, 1);
        int ok = stbtt_PackFontRange(&pc, _data.data(), 0, static_cast<float>(pixelSize), FirstChar, CharCount, slot->chars.data());
        stbtt_PackEnd(&pc);
        if (!ok) continue;
        auto tex = std::make_shared<Texture2D>(side, side, 1);
        // stb writes rows top to bottom; textures hold them bottom to top.
        for (int y = 0; y < side; ++y)
            std::copy_n(px.begin() + static_cast<long>(y) * side, side, tex->data().begin() + static_cast<long>(side - 1 - y) * side);
        tex->Apply();
        slot->texture = tex;
        break;
    }
    return *slot;
}

bool Font::GetGlyph(int pixelSize, uint32_t cp, Glyph& out) {
    if (cp < FirstChar || cp >= FirstChar + CharCount) return false;
    Atlas& a = AtlasFor(pixelSize);
    if (!a.texture) return false;
    const stbtt_packedchar& c = a.chars[cp - FirstChar];
    float side = static_cast<float>(a.texture->width());
    out.x0 = c.xoff;
    out.x1 = c.xoff2;
    // With yoff -10 and yoff2 2 the quad runs from y = -2 to y = 10.
    out.y0 = -c.yoff2; // stb's y grows downwards
    out.y1 = -c.yoff;
    out.u0 = c.x0 / side;
    out.u1 = c.x1 / side;
    // The rows were flipped in AtlasFor: on a side of 256, y1 = 16 gives v0 = 0.9375.
    out.v0 = 1.f - c.y1 / side;
    out.v1 = 1.f - c.y0 / side;
    out.advance = c.xadvance;
    return true;
}

std::shared_ptr<Texture2D> Font::GetAtlas(int pixelSize) { return AtlasFor(pixelSize).texture; }

} // namespace Engine
