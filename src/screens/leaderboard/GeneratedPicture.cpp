/*
 * Turns JSON picture descriptions into sprites. FromJson uses the serialised description as a
 * cache key; on a miss Paint draws the texture pixel by pixel or loads it from the assets folder,
 * and the finished sprite is stored for the run. Equal descriptions therefore share one sprite,
 * and a change made to it shows everywhere it is used. A description that cannot be painted is
 * logged and gives null.
 */
#include "screens/leaderboard/GeneratedPicture.h"

#include <cmath>
#include <unordered_map>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/render/Texture.h"
#include "platform/resources/Resources.h"

namespace Game::Scripts::Helpers {

namespace {

using Engine::Color;
using Engine::Json;

// The run's generated sprites (Engine::RunState). Their textures hold GPU data: they end before the
// run's other states, while what drew them is still there.
struct Sprites {
    static constexpr Engine::StateEnd End = Engine::StateEnd::First;
    std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>> byKey;
};
std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>>& Cache() { return Engine::RunState<Sprites>().byKey; }

void Fill(Engine::Texture2D& t, const Color& c) {
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) t.SetPixel(x, y, c);
}

// Each pixel starts clear, then takes skin or rim, eyes and mouth in that order, later features
// overriding earlier ones. The shorter side sets the radius, less one pixel of margin: 64 by 64
// gives 31.
void PaintFace(Engine::Texture2D& t, bool happy) {
    const float w = static_cast<float>(t.width()), h = static_cast<float>(t.height());
    const float r = std::min(w, h) * 0.5f - 1.f;
    const Color skin = happy ? Color(1.f, 0.82f, 0.15f) : Color(0.55f, 0.7f, 1.f);
    const Color ink(0.25f, 0.15f, 0.05f);
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            // Coordinates relative to the centre, y up, in units of the radius.
            float u = (x + 0.5f - w * 0.5f) / r, v = (y + 0.5f - h * 0.5f) / r;
            float d = std::sqrt(u * u + v * v);
            Color c = Color::Clear();
            if (d <= 1.f) c = d > 0.92f ? ink : skin;
            // Eyes.
            for (float ex : {-0.35f, 0.35f})
                if ((u - ex) * (u - ex) + (v - 0.3f) * (v - 0.3f) < 0.012f * 1.5f) c = ink;
            // Mouth: a band along a circle, below the centre when smiling, above a frown.
            float mcY = happy ? 0.05f : -0.75f;
            // Distance from the mouth circle's centre; the band is 0.07 either side of radius 0.5.
            // A smile bottoms out around v = -0.45, and a frown peaks around v = -0.25.
            float md = std::sqrt(u * u + (v - mcY) * (v - mcY));
            // Despite the name, this selects the upper arc for a sad face.
            bool lowerHalf = happy ? v < mcY - 0.15f : v > mcY + 0.15f;
            // The 0.9 limit keeps the mouth off the rim, which starts at 0.92.
            if (d < 0.9f && std::abs(md - 0.5f) < 0.07f && lowerHalf) c = ink;
            t.SetPixel(x, y, c);
        }
}

// The keys are tested in a fixed order and the first one present decides the picture, so "face"
// beats "stripes" when both are given. Null means nothing could be painted.
std::shared_ptr<Engine::Texture2D> Paint(const Json& d) {
    if (d.is_string()) {
        auto t = std::make_shared<Engine::Texture2D>(4, 4);
        Fill(*t, GeneratedPicture::ParseColor(d.get<std::string>()));
        return t;
    }
    if (!d.is_object()) return nullptr;
    if (d.contains("file")) {
        std::string rel = d.value("file", std::string());
        // Rejects ".." anywhere in the path, so a file named "a..b.png" is refused as well.
        if (rel.empty() || rel.find("..") != std::string::npos || rel.front() == '/') return nullptr;
        return Engine::Texture2D::LoadFromFile((Engine::Resources::AssetsRoot() / rel).string());
    }
    bool face = d.contains("face");
    // Default sizes, replaced only by a two-element "size". Each side is clamped to 1 to 512, so
    // [1000, 0] becomes 512 by 1.
    int w = face ? 64 : 24, h = face ? 64 : 16;
    if (auto s = d.find("size"); s != d.end() && s->is_array() && s->size() == 2) {
        w = std::max(1, std::min(512, s->at(0).get<int>()));
        h = std::max(1, std::min(512, s->at(1).get<int>()));
    }
    auto t = std::make_shared<Engine::Texture2D>(w, h);
    Color bg = GeneratedPicture::ParseColor(d.value("background", std::string("#FFFFFF")));
    if (face) {
        // Every value other than "sad" paints the happy face.
        PaintFace(*t, d.value("face", std::string("happy")) != "sad");
    } else if (d.contains("stripes")) {
        bool vertical = d.value("stripes", std::string()) == "vertical";
        std::vector<Color> colors;
        if (auto cs = d.find("colors"); cs != d.end() && cs->is_array())
            for (auto& c : *cs)
                if (c.is_string()) colors.push_back(GeneratedPicture::ParseColor(c.get<std::string>()));
        // Stripes need at least one string colour; there is no fall back to the background.
        if (colors.empty()) return nullptr;
        // Integer scaling keeps the index below n. Three colours on 24 by 16 give vertical bands
        // of 8 columns, or horizontal bands of 6, 5 and 5 rows from the top.
        const int n = static_cast<int>(colors.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Bands are listed from the top (rows are stored bottom first) or from the left.
                int i = vertical ? x * n / w : (h - 1 - y) * n / h;
                t->SetPixel(x, y, colors[static_cast<size_t>(i)]);
            }
    } else if (d.contains("disc")) {
        Color disc = GeneratedPicture::ParseColor(d.value("disc", std::string()));
        // The disc's diameter is 60% of the height: a radius of 4.8 for 16 rows.
        float r = h * 0.3f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float u = x + 0.5f - w * 0.5f, v = y + 0.5f - h * 0.5f;
                t->SetPixel(x, y, u * u + v * v <= r * r ? disc : bg);
            }
    } else if (d.contains("cross")) {
        Color cross = GeneratedPicture::ParseColor(d.value("cross", std::string()));
        // The upright sits left of centre. At 24 by 16, bar is 3, cx 9 and cy 8, so the cross
        // covers columns 8 to 10 and rows 7 to 9.
        int bar = std::max(1, h / 5), cx = w * 3 / 8, cy = h / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                t->SetPixel(x, y, (std::abs(x - cx) < bar / 2 + 1 || std::abs(y - cy) < bar / 2 + 1) ? cross : bg);
    } else if (d.contains("rays")) {
        Color ray = GeneratedPicture::ParseColor(d.value("rays", std::string()));
        // Counts sectors, not painted rays: 12 gives sectors of 30 degrees, of which every second
        // one is painted, making six rays.
        const int count = std::max(2, d.value("count", 12));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float u = x + 0.5f - w * 0.5f, v = y + 0.5f - h * 0.5f;
                // Maps the angle from -PI..PI to 0..count, so sectors are numbered from the
                // left-hand side.
                float turn = (std::atan2(v, u) / (2 * Engine::Mathf::PI) + 0.5f) * count;
                // The radius is half the width, so on a wide picture the top and bottom edges cut
                // the circle.
                bool inside = u * u + v * v <= 0.25f * w * w;
                t->SetPixel(x, y, inside && (static_cast<int>(turn) % 2 == 0) ? ray : bg);
            }
    } else if (d.contains("frame")) {
        Color frame = GeneratedPicture::ParseColor(d.value("frame", std::string()));
        // The inside of a frame is transparent; "background" has no effect here.
        int k = std::max(1, d.value("thickness", 3));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                t->SetPixel(x, y, (x < k || y < k || x >= w - k || y >= h - k) ? frame : Color::Clear());
    } else {
        Fill(*t, bg);
    }
    // Must follow the pixel writes of every branch above; a picture loaded from a file has already
    // returned.
    t->Apply();
    return t;
}

} // namespace

// Accepts six or eight hex digits after '#'; six leave alpha at 255. "#FF8000" gives 255, 128, 0
// and 255, scaled to about 1, 0.5, 0 and 1.
Engine::Color GeneratedPicture::ParseColor(const std::string& text, Engine::Color fallback) {
    if (text.size() != 7 && text.size() != 9) return fallback;
    if (text[0] != '#') return fallback;
    unsigned v[4] = {0, 0, 0, 255};
    const size_t bytes = (text.size() - 1) / 2;
    for (size_t i = 0; i < bytes; ++i) {
        char* end = nullptr;
        std::string byte = text.substr(1 + 2 * i, 2);
        unsigned long b = std::strtoul(byte.c_str(), &end, 16);
        // Parsing stops at the first character that is not a hex digit, so in "#12G456" the pair
        // "G4" rejects the whole colour.
        if (!end || *end != '\0') return fallback;
        v[i] = static_cast<unsigned>(b);
    }
    return {v[0] / 255.f, v[1] / 255.f, v[2] / 255.f, v[3] / 255.f};
}

std::shared_ptr<Engine::Sprite> GeneratedPicture::FromJson(const Engine::Json& description) {
    // A null description means no picture and is not logged as an error.
    if (description.is_null()) return nullptr;
    std::string key = description.dump();
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto texture = Paint(description);
    // Failures are not cached, so each further request paints and logs again.
    if (!texture) {
        Engine::Debug::LogError("GeneratedPicture: cannot paint " + key);
        return nullptr;
    }
    // Point filtering keeps the edges of these small textures hard when they are scaled up.
    texture->SetFilterMode(Engine::FilterMode::Point);
    auto sprite = Engine::Sprite::Create(texture, key);
    // The key is moved only here, after the sprite has been created with it.
    cache.emplace(std::move(key), sprite);
    return sprite;
}

} // namespace Game::Scripts::Helpers
