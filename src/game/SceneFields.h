#pragma once
// Small readers for the fields of scene and template files: numbers, colours and vectors given as
// JSON arrays. A missing or malformed field keeps the fallback.
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"

namespace Game::Scripts::Helpers::SceneFields {

// A number beyond the target type's range keeps the fallback: converting it would be undefined.
inline bool FitsFloat(const Engine::Json& v) { return v.is_number() && std::fabs(v.get<double>()) <= FLT_MAX; }
inline float Float(const Engine::Json& f, const char* key, float fallback) {
    auto it = f.find(key);
    return (it != f.end() && FitsFloat(*it)) ? it->get<float>() : fallback;
}
inline int Int(const Engine::Json& f, const char* key, int fallback) {
    auto it = f.find(key);
    if (it == f.end() || !it->is_number()) return fallback;
    double d = it->get<double>();
    return (d > INT_MIN - 1.0 && d < INT_MAX + 1.0) ? static_cast<int>(d) : fallback;
}
inline bool Bool(const Engine::Json& f, const char* key, bool fallback) {
    auto it = f.find(key);
    return (it != f.end() && it->is_boolean()) ? it->get<bool>() : fallback;
}
inline std::string String(const Engine::Json& f, const char* key, const std::string& fallback = "") {
    auto it = f.find(key);
    return (it != f.end() && it->is_string()) ? it->get<std::string>() : fallback;
}
// Numbers of an array, or empty when the value is not an array of numbers.
inline std::vector<float> Numbers(const Engine::Json& v) {
    std::vector<float> out;
    if (!v.is_array()) return out;
    for (auto& e : v) {
        if (!FitsFloat(e)) return {};
        out.push_back(e.get<float>());
    }
    return out;
}
// "#RRGGBB" or "#RRGGBBAA"; the fallback for anything else.
inline Engine::Color HexColor(const std::string& s, Engine::Color fallback) {
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return fallback;
    float ch[4] = {0, 0, 0, 1};
    for (size_t i = 1, c = 0; i < s.size(); i += 2, ++c) {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            char d = s[k];
            int x = (d >= '0' && d <= '9') ? d - '0' : (d >= 'a' && d <= 'f') ? d - 'a' + 10 : (d >= 'A' && d <= 'F') ? d - 'A' + 10 : -1;
            if (x < 0) return fallback;
            v = v * 16 + x;
        }
        ch[c] = v / 255.0f;
    }
    return {ch[0], ch[1], ch[2], ch[3]};
}
// "#RRGGBB", "#RRGGBBAA", [r, g, b] or [r, g, b, a] (channels 0..1).
inline Engine::Color Color(const Engine::Json& f, const char* key, Engine::Color fallback) {
    auto it = f.find(key);
    if (it == f.end()) return fallback;
    if (it->is_string()) return HexColor(it->get<std::string>(), fallback);
    auto n = Numbers(*it);
    if (n.size() == 3) return {n[0], n[1], n[2], 1};
    if (n.size() == 4) return {n[0], n[1], n[2], n[3]};
    return fallback;
}
inline Engine::Vector2 Vec2(const Engine::Json& f, const char* key, Engine::Vector2 fallback) {
    auto it = f.find(key);
    if (it == f.end()) return fallback;
    auto n = Numbers(*it);
    return n.size() == 2 ? Engine::Vector2(n[0], n[1]) : fallback;
}
inline Engine::Vector3 Vec3(const Engine::Json& f, const char* key, Engine::Vector3 fallback) {
    auto it = f.find(key);
    if (it == f.end()) return fallback;
    auto n = Numbers(*it);
    return n.size() == 3 ? Engine::Vector3(n[0], n[1], n[2]) : fallback;
}

} // namespace Game::Scripts::Helpers::SceneFields
