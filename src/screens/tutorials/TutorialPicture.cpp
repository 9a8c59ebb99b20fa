/*
 * Draws a hand or a circle into a texture in code and gives it to the Image on the same object.
 * Awake calls Paint, which looks up shape, size and colours in a cache kept for the run and draws
 * only on a miss. The hand is built from signed distances, negative inside, joined by taking the
 * smallest; the circle needs just the distance from its centre. Awake reads the fields once, so
 * changing them afterwards leaves the sprite as it is.
 */
#include "screens/tutorials/TutorialPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/render/Texture.h"
#include "platform/ui/Graphic.h"

namespace Game::Scripts::Views {

using namespace Engine;

namespace {

using Key = std::tuple<int, int, uint32_t, uint32_t>;

// Rounds each channel to 8 bits, so colours that differ by less share a cache entry: 0.5 gives
// 127.5 + 0.5 = 128.
uint32_t Pack(Color c) {
    auto b = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    return b(c.r) << 24 | b(c.g) << 16 | b(c.b) << 8 | b(c.a);
}

// The run's pictures (Engine::RunState). Textures hold GPU data: they end before the run's other
// states, while what drew them is still there.
struct Pictures {
    static constexpr StateEnd End = StateEnd::First;
    std::map<Key, std::shared_ptr<Texture2D>> byLook;
};
std::map<Key, std::shared_ptr<Texture2D>>& Cache() { return RunState<Pictures>().byLook; }

// Signed distance to the segment a-b thickened by r. h is where p projects onto the segment, held
// to 0..1 so that points past an end measure to that end. a and b must differ, as their squared
// distance is the divisor.
float Capsule(Vector2 p, Vector2 a, Vector2 b, float r) {
    Vector2 pa = p - a, ba = b - a;
    float h = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.f, 1.f);
    return glm::length(pa - ba * h) - r;
}

// half is the outer half-size, rounding included. For the palm, a point 0.25 right of the centre
// has q.x = 0.25 - 0.25 + 0.1 = 0.1, and 0.1 - r = 0 puts it on the edge.
float RoundedBox(Vector2 p, Vector2 centre, Vector2 half, float r) {
    Vector2 q = glm::abs(p - centre) - half + Vector2(r);
    return glm::length(glm::max(q, Vector2(0))) + std::min(std::max(q.x, q.y), 0.f) - r;
}

// Signed distance (in units of the picture's side) to a hand pointing up with its index finger.
float HandDistance(Vector2 p) {
    float d = RoundedBox(p, {0.58f, 0.27f}, {0.25f, 0.21f}, 0.1f);           // palm
    d = std::min(d, Capsule(p, {0.42f, 0.45f}, {0.42f, 0.85f}, 0.1f));      // index finger, tip at 0.95
    d = std::min(d, Capsule(p, {0.36f, 0.27f}, {0.17f, 0.45f}, 0.08f));     // thumb
    for (float x : {0.6f, 0.71f, 0.8f})                                      // folded fingers
        d = std::min(d, Capsule(p, {x, 0.42f}, {x, 0.5f}, 0.07f));
    return d;
}

} // namespace

bool TutorialPicture::ParseColor(const std::string& text, Color& out) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    // Alpha starts at 255, so the six-digit form is opaque: "#FF8000" gives 255, 128, 0, 255. out
    // is written only after every digit has parsed.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (text.size() - 1) / 2; ++i) {
        unsigned x = 0;
        for (size_t k = 0; k < 2; ++k) {
            char c = text[1 + i * 2 + k];
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            x = x * 16 + static_cast<unsigned>(d);
        }
        v[i] = x;
    }
    out = Color(v[0] / 255.f, v[1] / 255.f, v[2] / 255.f, v[3] / 255.f);
    return true;
}

std::shared_ptr<Texture2D> TutorialPicture::Paint(Shape shape, int size, Color fill, Color outline) {
    // Clamped before the key is built, so sizes 600 and 512 share one picture.
    size = std::clamp(size, 8, 512);
    Key key{static_cast<int>(shape), size, Pack(fill), Pack(outline)};
    auto& cache = Cache();
    // Equal looks share one texture, so changing its pixels later would show in every picture
    // using it.
    if (auto it = cache.find(key); it != cache.end()) return it->second;

    auto tex = std::make_shared<Texture2D>(size, size);
    const float px = 1.f / static_cast<float>(size); // one pixel, for the anti-aliased edges
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Vector2 p((x + 0.5f) * px, (y + 0.5f) * px); // rows are stored bottom first: y is up
            Color c = Color::Clear();
            if (shape == Shape::Hand) {
                float d = HandDistance(p);
                const float rim = 0.025f;
                if (d < 0.f) {
                    // Blends over one pixel around the rim's inner edge. At size 100, d = -0.025
                    // gives 0.5, an even mix, and d = -0.03 gives 1, pure fill.
                    float inner = std::clamp((-d - rim) / px + 0.5f, 0.f, 1.f); // 1 inside the rim
                    c = Color::Lerp(outline, fill, inner);
                }
                // Alpha climbs from a half at the edge to full half a pixel inside.
                c.a *= std::clamp(-d / px + 0.5f, 0.f, 1.f);
            } else {
                float r = glm::length(p - Vector2(0.5f)) / 0.48f; // 1 at the rim
                if (r <= 1.f) {
                    // Brighter towards the rim, as a pressed ring of light.
                    float t = std::clamp((r - 0.8f) / 0.2f, 0.f, 1.f);
                    // The inner 0.8 of the radius is pure fill; at r = 0.9, t is 0.5, an even mix
                    // with the outline colour.
                    c = Color::Lerp(fill, outline, t);
                    // Multiplying by 0.48 turns the relative radius back into picture units, so
                    // this edge is also softened by pixels.
                    c.a *= std::clamp((1.f - r) * 0.48f / px + 0.5f, 0.f, 1.f);
                }
            }
            tex->SetPixel(x, y, c);
        }
    tex->SetName(shape == Shape::Hand ? "TutorialHand" : "TutorialCircle");
    tex->Apply();
    cache.emplace(key, tex);
    return tex;
}

const FieldTable<TutorialPicture>& TutorialPicture::Fields() {
    using P = TutorialPicture;
    // "fill", "outline": "#RRGGBB" or "#RRGGBBAA".
    auto colour = [](Color P::*member) {
        return [member](P& p, const Json& v, TemplateContext&) {
            // Text that does not parse leaves the member's earlier colour in place.
            if (v.is_string()) ParseColor(v.get<std::string>(), p.*member);
        };
    };
    static const auto table = FieldTable<P>()
                                  .Enum("shape", &P::shape, {{"hand", Shape::Hand}, {"circle", Shape::Circle}}, false)
                                  .Value("size", &P::size)
                                  .Convert("fill", colour(&P::fill))
                                  .Convert("outline", colour(&P::outline));
    return table;
}

void TutorialPicture::Awake() {
    Image* image = GetComponent<Image>();
    if (!image) {
        Debug::LogError("TutorialPicture on " + gameObject()->Name() + " needs an Image beside it.");
        return;
    }
    image->SetSprite(Sprite::Create(Paint(shape, size, fill, outline), shape == Shape::Hand ? "TutorialHand" : "TutorialCircle"));
    // Keeps the picture from catching touches meant for what lies under it.
    image->SetRaycastTarget(false);
}

} // namespace Game::Scripts::Views
