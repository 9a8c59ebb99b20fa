/*
 * Turns a UTF-8 string with optional markup into positioned glyph quads, in three passes over
 * shared local state. The first pass decodes the text and folds the tags into a flat list of
 * styled characters, the second places those characters on lines by index, and the third aligns
 * the lines in the box and emits quads. Glyph metrics are read at a whole pixel size and scaled
 * back to box units, so measuring and drawing must use the same rounding. A renderer passes a
 * quad's face and pixel size to GlyphAtlas to get the texture its uv refers to.
 */
#include "platform/render/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Font.h"
#include "platform/render/Texture.h"

namespace Engine {

namespace {

// UTF-8 to code points; bad bytes become U+FFFD.
std::vector<uint32_t> Decode(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1f; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0f; n = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
        else { out.push_back(0xfffd); ++i; continue; }
        if (i + n > s.size()) { out.push_back(0xfffd); break; }
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) { ok = false; break; }
            // Each continuation byte adds six bits: C3 A9 starts with cp = 3 and becomes 3 * 64 +
            // 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3f);
        }
        out.push_back(ok ? cp : 0xfffd);
        // After a bad continuation byte only the lead byte is skipped, so what follows is read
        // afresh: C3 28 gives U+FFFD and then '('.
        i += ok ? n : 1;
    }
    return out;
}

// One character with the style in force where it stood, so the later passes need no knowledge of
// tags. `link` indexes the result's links, or is -1.
struct Styled {
    uint32_t cp;
    Color color;
    bool bold;
    float size;
    int link;
    bool tagged = false;
};

std::string Unquote(std::string v) {
    // The length check keeps a lone quote character from matching itself as both ends.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// `out` is written only on success, so a caller keeps its old colour when this returns false.
// Lowercasing first lets the digit test handle just a-f.
bool ParseHtmlColor(const std::string& raw, Color& out) {
    std::string s = Lower(Unquote(raw));
    static const std::pair<const char*, Color> named[] = {
        {"white", Color::White()}, {"black", Color::Black()}, {"red", Color::Red()}, {"green", Color(0, 0.5f, 0)},
        {"blue", Color::Blue()}, {"yellow", Color(1, 0.92f, 0.016f)}, {"orange", Color(1, 0.65f, 0)},
    };
    for (auto& [n, c] : named)
        if (s == n) { out = c; return true; }
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    float ch[4] = {0, 0, 0, 1};
    // Two digits per channel: "#ff8000" runs three times and gives 1, 128/255 and 0, while alpha
    // keeps its preset 1. Nine characters run it a fourth time for alpha.
    for (size_t k = 0; k * 2 + 1 < s.size(); ++k) {
        int v = 0;
        for (int j = 0; j < 2; ++j) {
            char c = s[1 + k * 2 + j];
            int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
            if (d < 0) return false;
            v = v * 16 + d;
        }
        ch[k] = v / 255.f;
    }
    out = Color(ch[0], ch[1], ch[2], ch[3]);
    return true;
}

std::shared_ptr<Texture2D> GlyphAtlas(bool bold, int pixelSize) {
    auto f = Font::Default(bold);
    return f ? f->GetAtlas(pixelSize) : nullptr;
}

TextLayoutResult LayoutText(const std::string& text, const TextSettings& st, Vector2 box) {
    TextLayoutResult res;
    // 1. Rich text into styled characters.
    std::vector<Styled> chars;
    // Colours and sizes are stacks whose bottom entry comes from the settings. Closing tags leave
    // that entry in place, so back() is valid even after surplus closing tags.
    std::vector<Color> colors{st.color};
    std::vector<float> sizes{st.fontSize};
    int boldDepth = st.bold ? 1 : 0;
    int link = -1;
    auto cps = Decode(text);
    for (size_t i = 0; i < cps.size(); ++i) {
        uint32_t c = cps[i];
        // The search for '>' also stops at another '<', so in "a < b <b>c" the first '<' stays
        // text and the tag after it still works.
        if (st.richText && c == '<') {
            size_t j = i + 1;
            while (j < cps.size() && cps[j] != '>' && cps[j] != '<') ++j;
            if (j < cps.size() && cps[j] == '>') {
                std::string tag;
                for (size_t k = i + 1; k < j; ++k) tag += cps[k] < 0x80 ? static_cast<char>(cps[k]) : '?';
                std::string name = Lower(tag.substr(0, tag.find('=')));
                std::string value = tag.find('=') != std::string::npos ? tag.substr(tag.find('=') + 1) : "";
                bool known = true;
                Color col;
                // A colour that does not parse or an empty size falls through to the last branch,
                // and the whole tag is then shown as text. A size that is not a number reads as 0
                // and is raised to 1.
                if (name == "b") ++boldDepth;
                else if (name == "/b") boldDepth = std::max(0, boldDepth - 1);
                else if (name == "i" || name == "/i" || name == "u" || name == "/u") {}
                else if (name == "color" && ParseHtmlColor(value, col)) colors.push_back(col);
                else if (name == "/color") { if (colors.size() > 1) colors.pop_back(); }
                else if (name == "size" && !value.empty()) sizes.push_back(std::max(1.f, std::strtof(Unquote(value).c_str(), nullptr)));
                else if (name == "/size") { if (sizes.size() > 1) sizes.pop_back(); }
                else if (name == "link") {
                    // The entry starts with empty text, which the characters that follow fill in
                    // until the link closes or another one opens.
                    res.links.push_back({Unquote(value), ""});
                    link = static_cast<int>(res.links.size()) - 1;
                } else if (name == "/link") link = -1;
                else if (name == "br") chars.push_back({'\n', colors.back(), boldDepth > 0, sizes.back(), -1, false});
                else known = false;
                // `i` stops on the '>' and the loop's own increment steps past it.
                if (known) { i = j; continue; }
            }
        }
        chars.push_back({c, colors.back(), boldDepth > 0, sizes.back(), link, colors.size() > 1});
        if (c < 0x80) res.plainText += static_cast<char>(c);
        else res.plainText += '?';
        if (link >= 0) res.links[static_cast<size_t>(link)].text += c < 0x80 ? static_cast<char>(c) : '?';
    }

    // 2. Lines with word wrap. Positions in box units, baseline of the first line at y = 0.
    auto fontOf = [](bool b) { return Font::Default(b); };
    // Rounds to a whole atlas size of at least 1, which also keeps the divisions by it valid. Size
    // 10.4 at one pixel per unit gives 10, and glyph metrics are then scaled by 1.04 to make up
    // the difference.
    auto pxOf = [&](float size) { return std::max(1, static_cast<int>(std::lround(size * st.pixelsPerUnit))); };
    struct Placed { size_t ch; float x; };
    struct Line { std::vector<Placed> glyphs; float width = 0; float ascent = 0, descent = 0, height = 0; };
    std::vector<Line> lines(1);
    auto advanceOf = [&](const Styled& s) {
        auto f = fontOf(s.bold);
        Font::Glyph g;
        int px = pxOf(s.size);
        // A character without a glyph takes no width here and gets no quad later, so the two
        // passes agree.
        if (!f || !f->GetGlyph(px, s.cp, g)) return 0.f;
        return g.advance * s.size / px;
    };
    float x = 0;
    size_t wordStart = 0; // index into the current line's glyphs where the current word starts
    for (size_t i = 0; i < chars.size(); ++i) {
        const Styled& s = chars[i];
        Line* line = &lines.back();
        if (s.cp == '\n') { lines.emplace_back(); x = 0; wordStart = 0; continue; }
        float adv = advanceOf(s);
        // Spaces are placed without a width check, so they may hang past the edge and do not start
        // a line by wrapping.
        if (s.cp == ' ') {
            line->glyphs.push_back({i, x});
            x += adv;
            wordStart = line->glyphs.size();
            continue;
        }
        // The small tolerance keeps rounding from wrapping text that fits exactly. A glyph wider
        // than the box stays on an empty line, as moving it would only leave a blank line behind.
        if (st.wrap && box.x > 0 && x + adv > box.x + 1e-3f && !line->glyphs.empty()) {
            // Move the current word to a new line (or break it when it is the whole line).
            Line next;
            std::vector<Placed> carry;
            // With a width of 50 and glyphs 10 wide, "ab cde" overflows at 'e' with x = 50 and
            // wordStart = 3. 'c' and 'd' move from 30 and 40 to 0 and 10, x becomes 20, and 'e'
            // goes there. If nothing is carried, the shift is x itself and the new glyph starts at
            // 0.
            if (wordStart > 0 && wordStart < line->glyphs.size() + 1) {
                carry.assign(line->glyphs.begin() + static_cast<long>(wordStart), line->glyphs.end());
                line->glyphs.resize(wordStart);
            }
            float shift = carry.empty() ? x : carry.front().x;
            for (auto& p : carry) next.glyphs.push_back({p.ch, p.x - shift});
            x -= shift;
            lines.push_back(std::move(next));
            // Adding a line may move the vector's storage, so the old pointer must not be used
            // after it.
            line = &lines.back();
            wordStart = 0;
        }
        line->glyphs.push_back({i, x});
        x += adv;
    }
    // Line metrics.
    float maxWidth = 0;
    for (auto& l : lines) {
        // Starting from the settings' size gives empty lines a height and keeps smaller tagged
        // text from shrinking a line.
        float baseSize = st.fontSize;
        for (auto& p : l.glyphs) baseSize = std::max(baseSize, chars[p.ch].size);
        auto f = fontOf(false);
        Font::Metrics m = f ? f->GetMetrics(pxOf(baseSize)) : Font::Metrics{baseSize * 0.8f, -baseSize * 0.2f, 0};
        float k = baseSize / pxOf(baseSize);
        l.ascent = m.ascent * k;
        l.descent = m.descent * k;
        l.height = m.lineHeight() * k * st.lineSpacing;
        // Trailing spaces do not count for alignment.
        float w = 0;
        for (auto& p : l.glyphs)
            if (chars[p.ch].cp != ' ') w = std::max(w, p.x + advanceOf(chars[p.ch]));
        l.width = w;
        maxWidth = std::max(maxWidth, w);
    }
    float total = 0;
    for (auto& l : lines) total += l.height;
    res.lineCount = static_cast<int>(lines.size());
    res.preferredSize = {maxWidth, total};

    // 3. Alignment and quads (box origin at its lower-left corner).
    int h = static_cast<int>(st.alignment) % 3, v = static_cast<int>(st.alignment) / 3;
    // y grows upwards and `top` is the upper edge of the text. For a box 100 high and text 40 high
    // it is 100, 70 or 40; taller text overflows without being clipped.
    float top = v == 0 ? box.y : (v == 1 ? (box.y + total) * 0.5f : total);
    float y = top;
    for (auto& l : lines) {
        float baseline = y - l.ascent;
        float left = h == 0 ? 0 : (h == 1 ? (box.x - l.width) * 0.5f : box.x - l.width);
        for (auto& p : l.glyphs) {
            const Styled& s = chars[p.ch];
            if (s.cp == ' ') continue;
            auto f = fontOf(s.bold);
            int px = pxOf(s.size);
            Font::Glyph g;
            if (!f || !f->GetGlyph(px, s.cp, g)) continue;
            float k = s.size / px;
            TextGlyphQuad q;
            q.rect = Rect(left + p.x + g.x0 * k, baseline + g.y0 * k, (g.x1 - g.x0) * k, (g.y1 - g.y0) * k);
            q.uv = Rect(g.u0, g.v0, g.u1 - g.u0, g.v1 - g.v0);
            q.color = s.color;
            q.colorTagged = s.tagged;
            q.bold = s.bold;
            // Must be the size the glyph was fetched at, since uv belongs to that atlas.
            q.pixelSize = px;
            q.link = s.link;
            res.quads.push_back(q);
        }
        y -= l.height;
    }
    return res;
}

} // namespace Engine
