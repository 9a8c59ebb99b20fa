// Reading a level file's LevelBuilder fields (the format of assets/levels/README.md). A level file
// is content a modder can change: every field is checked for presence, kind and range, and the
// first problem is reported as the field's path and why ("coins[2].step must be a number above 0
// (got -1)"), so a broken level is never built half right.
#include <cmath>
#include <set>
#include <sstream>

#include "game/track/LevelBuilder.h"

#include "game/SceneFields.h"

namespace CpiTemplate::Game::Scripts {

using Engine::Json;

namespace {

// Limits that keep a level buildable: distances and coordinates far beyond any track, or item rows
// of millions, are mistakes, and would cost the game its memory or its frame time.
constexpr double MaxCoordinate = 1e6;
// Applies to each list after its rows are expanded, so a single short entry can hit it.
constexpr size_t MaxItemsPerList = 20000;
// Gates need a limit of their own because they are not read through Items.
constexpr size_t MaxGates = 1000;
constexpr int MaxFinishBlocks = 1000;
constexpr double MaxLane = 2.0;

// Checks one field per call. A method writes its result only once the value has passed, except
// that Items appends entry by entry. On a problem it stores the message and returns false, and the
// caller must return at once, or a later failure would overwrite the first message.
class Reader {
public:
    // `error` must not be null, since Fail writes through it without a check.
    explicit Reader(std::string* error) : _error(error) {}

    // Returns false in every case, so a caller can report and leave in one statement.
    bool Fail(const std::string& field, const std::string& why) {
        *_error = field + " " + why;
        return false;
    }

    // The value as compact JSON for a message, at most 40 bytes: longer text keeps its first 37
    // and gains three dots. The replace handler keeps dump from throwing on invalid UTF-8, which a
    // broken file may well contain.
    static std::string Shown(const Json& v) {
        std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
        return s.size() > 40 ? s.substr(0, 37) + "..." : s;
    }

    // A number in [lo, hi] (`above`: strictly above lo). Absent: `out` keeps its default.
    bool Number(const Json& obj, const char* key, const std::string& path, double lo, double hi, bool above, double& out,
                bool required = false) {
        auto it = obj.find(key);
        // An absent optional field short-circuits to true with `out` untouched; an absent required
        // one goes through Fail and yields false.
        if (it == obj.end()) return !required || Fail(path, "is missing");
        if (!it->is_number()) return Fail(path, "must be a number (got " + Shown(*it) + ")");
        double v = it->get<double>();
        // The upper bound is always inclusive; `above` changes the lower one only. A step read
        // with lo 0 and `above` set therefore refuses 0, while a distance read without it accepts
        // 0.
        if (!std::isfinite(v) || (above ? v <= lo : v < lo) || v > hi) {
            std::ostringstream range;
            range << (above ? "above " : "from ") << lo << (above ? " up to " : " to ") << hi;
            return Fail(path, "must be a number " + range.str() + " (got " + Shown(*it) + ")");
        }
        out = v;
        return true;
    }
    bool Float(const Json& obj, const char* key, const std::string& path, double lo, double hi, bool above, float& out,
               bool required = false) {
        // Starts from the current value so that an absent field writes the same default back. The
        // range is checked in double, before the value is narrowed.
        double v = out;
        if (!Number(obj, key, path, lo, hi, above, v, required)) return false;
        out = static_cast<float>(v);
        return true;
    }

    // Accepts any string, including an empty one; whether it names something known is for the
    // caller to check.
    bool String(const Json& obj, const char* key, const std::string& path, std::string& out, bool required = false) {
        auto it = obj.find(key);
        if (it == obj.end()) return !required || Fail(path, "is missing");
        if (!it->is_string()) return Fail(path, "must be a string (got " + Shown(*it) + ")");
        out = it->get<std::string>();
        return true;
    }

    // [r, g, b], [r, g, b, a] with channels 0..1, or "#RRGGBB[AA]".
    bool Colour(const Json& obj, const char* key, const std::string& path, Engine::Color& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (it->is_string()) {
            // No valid colour has a negative channel, so this fallback coming back from HexColor
            // marks text it could not read.
            const Engine::Color none{-1, -1, -1, -1};
            Engine::Color c = ::Game::Scripts::Helpers::SceneFields::HexColor(it->get<std::string>(), none);
            if (c.r < 0) return Fail(path, "must be a colour \"#RRGGBB\" or [r, g, b] (got " + Shown(*it) + ")");
            out = c;
            return true;
        }
        if (!it->is_array() || (it->size() != 3 && it->size() != 4))
            return Fail(path, "must be a colour [r, g, b] or [r, g, b, a] (got " + Shown(*it) + ")");
        // Alpha starts at 1, so a list of three channels gives an opaque colour.
        float ch[4] = {0, 0, 0, 1};
        for (size_t i = 0; i < it->size(); ++i) {
            const Json& e = (*it)[i];
            // Written as a negated range so that a value that compares false with everything, such
            // as NaN, is refused too.
            if (!e.is_number() || !(e.get<double>() >= 0 && e.get<double>() <= 1))
                return Fail(path + "[" + std::to_string(i) + "]", "must be a colour channel from 0 to 1 (got " + Shown(e) + ")");
            ch[i] = e.get<float>();
        }
        out = {ch[0], ch[1], ch[2], ch[3]};
        return true;
    }

    // Items at a "distance", or a row "from".."to" every "step"; lane "x"; a kind named by `kindKey`.
    bool Items(const Json& f, const char* key, std::vector<LevelItem>& out, const char* kindKey,
               const std::vector<std::string>& kinds) {
        auto it = f.find(key);
        if (it == f.end()) return true;
        const std::string list = key;
        if (!it->is_array()) return Fail(list, "must be a list (got " + Shown(*it) + ")");
        for (size_t n = 0; n < it->size(); ++n) {
            const Json& e = (*it)[n];
            const std::string at = list + "[" + std::to_string(n) + "]";
            if (!e.is_object()) return Fail(at, "must be an object (got " + Shown(e) + ")");
            // A single item is treated as a row whose end equals its start, so both forms share
            // the code below and give a count of 1.
            double from = -1, to = -1, step = 1;
            // The presence of "from" alone picks the row form; a "distance" beside it is not read.
            bool row = e.contains("from");
            if (row) {
                if (!Number(e, "from", at + ".from", 0, MaxCoordinate, false, from)) return false;
                // `from` is the lower bound for "to", so a row cannot run backwards. Without "to"
                // the row is one item at `from`, and without "step" the items are 1 apart.
                to = from;
                if (!Number(e, "to", at + ".to", from, MaxCoordinate, false, to)) return false;
                if (!Number(e, "step", at + ".step", 0, MaxCoordinate, true, step)) return false;
            } else {
                if (!Number(e, "distance", at + ".distance", 0, MaxCoordinate, false, from, /*required=*/true)) return false;
                to = from;
            }
            LevelItem item;
            if (!Float(e, "x", at + ".x", -MaxLane, MaxLane, false, item.x)) return false;
            if (kindKey) {
                std::string k;
                if (!String(e, kindKey, at + "." + kindKey, k, /*required=*/true)) return false;
                // The kind is the name's position in `kinds`, with -1 standing for no match: for
                // obstacles "TrafficCone" gives 1. The message for an unknown name lists the
                // accepted ones.
                item.kind = -1;
                for (size_t i = 0; i < kinds.size(); ++i)
                    if (kinds[i] == k) item.kind = static_cast<int>(i);
                if (item.kind < 0) {
                    std::string known;
                    for (auto& name : kinds) known += (known.empty() ? "" : ", ") + name;
                    return Fail(at + "." + kindKey, "\"" + k + "\" is not one of " + known);
                }
            }
            // Counted, not accumulated: a float sum stops moving far along a track and never ends.
            double count = std::floor((to - from) / step + 1e-4) + 1;
            // Tested while the count is still a double, before the cast to long and before
            // anything is added, so a tiny step cannot overflow or fill memory. The total covers
            // the whole list: a second row of 15000 after a first of 15000 is refused.
            if (count + static_cast<double>(out.size()) > static_cast<double>(MaxItemsPerList))
                return Fail(at, "makes more than " + std::to_string(MaxItemsPerList) + " " + list);
            // A row from 10 to 25 with step 5 has a count of floor(3.0001) + 1 = 4, giving 10, 15,
            // 20 and 25. The small tolerance keeps the last item when the division lands just
            // below a whole number. Each distance is worked out from the start, so rounding errors
            // do not add up.
            for (long i = 0; i < static_cast<long>(count); ++i) {
                item.distance = static_cast<float>(from + step * static_cast<double>(i));
                out.push_back(item);
            }
        }
        return true;
    }

private:
    // Not owned; the caller's string has to outlive the reader.
    std::string* _error;
};

} // namespace

// Appends to the lists of `d`, so these must be empty on entry. After a false return `d` may be
// partly filled and must not be built from; LevelBuilder keeps the result as _valid and checks it
// before building.
bool LevelData::FromJson(const Json& f, LevelData& d, std::string* error) {
    Reader r(error);
    if (!f.is_object()) return r.Fail("the LevelBuilder entry", "must be an object");

    // An absent "startWorld" means Cop, which still has to be among the listed worlds. That can be
    // tested only at the end, once they are all read.
    std::string start = "Cop";
    if (!r.String(f, "startWorld", "startWorld", start)) return false;
    if (auto w = WorldsFromString(start)) d.startWorld = *w;
    else return r.Fail("startWorld", "\"" + start + "\" is not a world");
    if (!r.Float(f, "worldSpacing", "worldSpacing", 0, MaxCoordinate, true, d.worldSpacing)) return false;
    if (!r.Float(f, "boostDecay", "boostDecay", 0, 100, false, d.boostDecay)) return false;
    if (!r.Float(f, "inputSensitivity", "inputSensitivity", 0, MaxCoordinate, true, d.inputSensitivity)) return false;
    // A written value must be above 0, so the default of -1, which makes BuildWorld place the
    // finish 40 before the track's end, is reached only by leaving the field out.
    if (f.contains("finishDistance") &&
        !r.Float(f, "finishDistance", "finishDistance", 0, MaxCoordinate, true, d.finishDistance))
        return false;
    // Read as a double so that a fraction can be refused instead of cut off: 3.0 passes, 2.5
    // fails. The limit checked first keeps the cast to int exact, and 0 lets BuildWorld work out
    // the number from the gates.
    double blocks = d.finishBlocks;
    if (!r.Number(f, "finishBlocks", "finishBlocks", 0, MaxFinishBlocks, false, blocks)) return false;
    if (blocks != std::floor(blocks)) return r.Fail("finishBlocks", "must be a whole number");
    d.finishBlocks = static_cast<int>(blocks);

    auto track = f.find("track");
    if (track == f.end()) return r.Fail("track", "is missing");
    if (!track->is_array() || track->size() < 2) return r.Fail("track", "must be a list of at least two points [x, y, z]");
    for (size_t i = 0; i < track->size(); ++i) {
        const Json& p = (*track)[i];
        const std::string at = "track[" + std::to_string(i) + "]";
        if (!p.is_array() || p.size() != 3) return r.Fail(at, "must be a point [x, y, z] (got " + Reader::Shown(p) + ")");
        float c[3];
        for (size_t k = 0; k < 3; ++k) {
            // Any bad coordinate reports the whole point, as its position in the list is enough to
            // find it.
            if (!p[k].is_number() || !(std::fabs(p[k].get<double>()) <= MaxCoordinate))
                return r.Fail(at, "must be a point [x, y, z] of numbers within " + std::to_string(static_cast<long>(MaxCoordinate)) +
                                      " (got " + Reader::Shown(p) + ")");
            c[k] = p[k].get<float>();
        }
        Engine::Vector3 v(c[0], c[1], c[2]);
        // A repeated point has no direction: the curve through it cannot be measured.
        if (!d.track.empty() && glm::length(v - d.track.back()) < 1e-3f)
            return r.Fail(at, "repeats the point before it");
        d.track.push_back(v);
    }

    if (auto g = f.find("gates"); g != f.end()) {
        if (!g->is_array()) return r.Fail("gates", "must be a list (got " + Reader::Shown(*g) + ")");
        // Checked before the loop, so an oversized list costs no work.
        if (g->size() > MaxGates) return r.Fail("gates", "has more than " + std::to_string(MaxGates) + " gates");
        for (size_t i = 0; i < g->size(); ++i) {
            const Json& e = (*g)[i];
            const std::string at = "gates[" + std::to_string(i) + "]";
            LevelItem item;
            // Override distance of a gate that gives none, which includes each gate written as a
            // plain number.
            float over = 1.f;
            if (e.is_number()) {
                // The bare number is wrapped in an object so that it passes the same range check
                // as the long form, while the message names just "gates[2]", as the file has no
                // "distance" field there.
                Json wrapped = Json::object({{"distance", e}});
                if (!r.Float(wrapped, "distance", at, 0, MaxCoordinate, false, item.distance)) return false;
            } else if (e.is_object()) {
                if (!r.Float(e, "distance", at + ".distance", 0, MaxCoordinate, false, item.distance, true)) return false;
                if (!r.Float(e, "overrideDistance", at + ".overrideDistance", 0, 1000, true, over)) return false;
            } else {
                return r.Fail(at, "must be a distance or an object with \"distance\" (got " + Reader::Shown(e) + ")");
            }
            // Both lists grow together, so index i in each belongs to the same gate.
            d.gates.push_back(item);
            d.gateOverrideDistance.push_back(over);
        }
    }
    if (!r.Items(f, "coins", d.coins, nullptr, {})) return false;
    // The order of these names sets the stored kind, Bird 0 and TrafficCone 1, and so do the pad
    // names below, from PosTen 0 to NegFifteen 5. Moving a name changes what existing levels mean
    // to the code that reads the kind.
    if (!r.Items(f, "obstacles", d.obstacles, "type", {"Bird", "TrafficCone"})) return false;
    if (!r.Items(f, "pads", d.pads, "boost", {"PosTen", "PosTwenty", "PosThirty", "NegFive", "NegTen", "NegFifteen"}))
        return false;

    auto worlds = f.find("worlds");
    if (worlds == f.end()) return r.Fail("worlds", "is missing");
    if (!worlds->is_array() || worlds->empty()) return r.Fail("worlds", "must be a non-empty list of worlds");
    // Portals link in pairs of different worlds: an odd count or a world twice leaves a door with
    // nowhere to go.
    if (worlds->size() % 2 != 0) return r.Fail("worlds", "must list an even number of worlds (got " + std::to_string(worlds->size()) + ")");
    // Serves twice: it refuses a repeated world in the loop and answers the start world check
    // after it.
    std::set<Worlds> seen;
    for (size_t i = 0; i < worlds->size(); ++i) {
        const Json& e = (*worlds)[i];
        const std::string at = "worlds[" + std::to_string(i) + "]";
        if (!e.is_object()) return r.Fail(at, "must be an object (got " + Reader::Shown(e) + ")");
        // Fresh for each world, so a colour or speed left out falls back to the struct's default
        // and not to the world before.
        LevelWorldStyle s;
        std::string name;
        if (!r.String(e, "world", at + ".world", name, true)) return false;
        if (auto w = WorldsFromString(name)) s.world = *w;
        else return r.Fail(at + ".world", "\"" + name + "\" is not a world");
        if (!seen.insert(s.world).second) return r.Fail(at + ".world", "\"" + name + "\" is listed twice");
        if (!r.Float(e, "speed", at + ".speed", 0, 1000, true, s.speed)) return false;
        if (!r.Colour(e, "skyTop", at + ".skyTop", s.skyTop) || !r.Colour(e, "skyBottom", at + ".skyBottom", s.skyBottom) ||
            !r.Colour(e, "ground", at + ".ground", s.ground) || !r.Colour(e, "road", at + ".road", s.road))
            return false;
        // The world's name supplies the default path, "Cop" giving "Models/Cop"; a "model" field
        // replaces it. Whether the template exists is not checked here.
        s.model = "Models/" + name;
        if (!r.String(e, "model", at + ".model", s.model)) return false;
        d.worlds.push_back(s);
    }
    if (!seen.count(d.startWorld)) return r.Fail("startWorld", "\"" + start + "\" is not one of the level's worlds");
    return true;
}

} // namespace CpiTemplate::Game::Scripts
