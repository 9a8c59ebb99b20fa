/*
 * Converts component fields between JSON and C++ values and words the errors. The Read overloads
 * check the JSON type before converting; on failure they return false, set `why` and leave `out`
 * untouched. Their reasons begin with a verb so that Report can place them after the field, object
 * and source names. The Write overloads produce JSON in a shape the matching Read accepts.
 */
#include "platform/resources/FieldTable.h"

#include <sstream>

namespace Engine::fields {

namespace {
// Beyond a float's range the conversion is undefined.
bool FitsFloat(const Json& v) { return v.is_number() && std::fabs(v.get<double>()) <= FLT_MAX; }

// May fill part of `out` before failing, so callers pass a scratch buffer and copy from it on
// success.
bool Numbers(const Json& v, float* out, size_t count) {
    if (!v.is_array() || v.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!FitsFloat(v[i])) return false;
        out[i] = v[i].get<float>();
    }
    return true;
}

int HexDigit(char d) {
    if (d >= '0' && d <= '9') return d - '0';
    if (d >= 'a' && d <= 'f') return d - 'a' + 10;
    if (d >= 'A' && d <= 'F') return d - 'A' + 10;
    return -1;
}

// Stream formatting drops trailing zeros, so a limit of 1 prints as "1" and 0.5 as "0.5".
std::string Number(double d) {
    std::ostringstream s;
    s << d;
    return s.str();
}
} // namespace

bool Read(const Json& v, bool& out, std::string& why) {
    // The comma expression sets the reason and then returns false; the overloads below use the
    // same form.
    if (!v.is_boolean()) return why = "must be true or false", false;
    out = v.get<bool>();
    return true;
}
bool Read(const Json& v, int& out, std::string& why) {
    if (!v.is_number()) return why = "must be a whole number", false;
    double d = v.get<double>();
    // The limits lie one past the int range because the cast cuts towards zero: 2147483647.5
    // passes and becomes 2147483647. Casting a value outside them would be undefined. The negated
    // test also rejects NaN, which fails both comparisons.
    if (!(d > INT_MIN - 1.0 && d < INT_MAX + 1.0)) return why = "is out of range", false;
    out = static_cast<int>(d);
    return true;
}
bool Read(const Json& v, float& out, std::string& why) {
    if (!v.is_number()) return why = "must be a number", false;
    if (!FitsFloat(v)) return why = "is out of range", false;
    out = v.get<float>();
    return true;
}
bool Read(const Json& v, double& out, std::string& why) {
    if (!v.is_number()) return why = "must be a number", false;
    out = v.get<double>();
    return true;
}
bool Read(const Json& v, std::string& out, std::string& why) {
    if (!v.is_string()) return why = "must be a string", false;
    out = v.get<std::string>();
    return true;
}
bool Read(const Json& v, Color& out, std::string& why) {
    // Set up front because several exits below share this reason; it therefore holds text after a
    // success too, and only the return value tells the outcome.
    why = "must be a colour (\"#RRGGBB\", \"#RRGGBBAA\" or 3 or 4 numbers from 0 to 1)";
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
        float ch[4] = {0, 0, 0, 1};
        // `i` walks the digit pairs after '#' and `c` the channels: "#336699" gives 51/255 = 0.2,
        // then 0.4 and 0.6, with alpha left at 1. The length check above guarantees the second
        // digit of each pair.
        for (size_t i = 1, c = 0; i < s.size(); i += 2, ++c) {
            int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
            if (hi < 0 || lo < 0) return false;
            ch[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = Color(ch[0], ch[1], ch[2], ch[3]);
        return true;
    }
    float n[4] = {0, 0, 0, 1};
    // The length is checked before anything is written, so a list of four passes through the first
    // call without touching `n`.
    if (!Numbers(v, n, 3) && !Numbers(v, n, 4)) return false;
    out = Color(n[0], n[1], n[2], v.size() == 4 ? n[3] : 1.f);
    return true;
}
bool Read(const Json& v, Vector2& out, std::string& why) {
    float n[2];
    if (!Numbers(v, n, 2)) return why = "must be a list of 2 numbers", false;
    out = Vector2(n[0], n[1]);
    return true;
}
bool Read(const Json& v, Vector3& out, std::string& why) {
    float n[3];
    if (!Numbers(v, n, 3)) return why = "must be a list of 3 numbers", false;
    out = Vector3(n[0], n[1], n[2]);
    return true;
}
bool Read(const Json& v, std::vector<std::string>& out, std::string& why) {
    if (!v.is_array()) return why = "must be a list of strings", false;
    // Collected separately so that a bad element late in the list does not leave `out` half
    // replaced.
    std::vector<std::string> read;
    for (const Json& e : v) {
        if (!e.is_string()) return why = "must be a list of strings", false;
        read.push_back(e.get<std::string>());
    }
    out = std::move(read);
    return true;
}

Json Write(bool v) { return v; }
Json Write(int v) { return v; }
Json Write(float v) { return v; }
Json Write(double v) { return v; }
Json Write(const std::string& v) { return v; }
// Written as four numbers rather than a hex string, which would round each channel to 8 bits.
Json Write(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
Json Write(const Vector2& v) { return Json::array({v.x, v.y}); }
Json Write(const Vector3& v) { return Json::array({v.x, v.y, v.z}); }
Json Write(const std::vector<std::string>& v) { return Json(v); }

std::string RangeText(double min, double max) { return "from " + Number(min) + " to " + Number(max); }

// Gives a line such as: 'speed' of Coin on 'Gold' in level.json must be a number (got "fast").
// Without a current object the name is shown as "?".
void Report(const char* typeName, const char* field, TemplateContext& ctx, const std::string& why, const Json& got) {
    GameObject* go = ctx.current();
    Debug::LogError("'" + std::string(field) + "' of " + typeName + " on '" + (go ? go->Name() : std::string("?")) +
                    "' in " + ctx.sourceName() + " " + why + " (got " + got.dump() + ")");
}

} // namespace Engine::fields
