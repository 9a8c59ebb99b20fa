// The level file reader on any file text: a level either reads into data the builder can use (every
// number finite and in range, item rows bounded, worlds in pairs) or fails with a reason, never a
// crash, a hang or an unbounded allocation.
#include <cmath>

#include "FuzzSupport.h"
#include "game/track/LevelBuilder.h"

using CpiTemplate::Game::Scripts::LevelData;
using Engine::Json;

namespace {

void CheckLevel(const LevelData& d) {
    auto finite = [](float v) { return std::isfinite(v); };
    GrFuzz::Check(d.track.size() >= 2, "a level without a track");
    for (auto& p : d.track) GrFuzz::Check(finite(p.x) && finite(p.y) && finite(p.z), "a track point is not finite");
    GrFuzz::Check(d.worldSpacing > 0 && finite(d.worldSpacing), "world spacing out of range");
    GrFuzz::Check(d.gates.size() == d.gateOverrideDistance.size(), "gates and their distances differ in count");
    for (auto* list : {&d.coins, &d.obstacles, &d.pads})
        for (auto& item : *list) GrFuzz::Check(item.distance >= 0 && std::fabs(item.x) <= 2, "an item out of range");
    GrFuzz::Check(!d.worlds.empty() && d.worlds.size() % 2 == 0, "worlds are not in pairs");
    for (auto& w : d.worlds) GrFuzz::Check(w.speed > 0 && finite(w.speed), "a world speed out of range");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    std::string_view text = GrFuzz::Text(data, size);
    Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (doc.is_discarded()) return 0;
    // A level file is a template whose root carries the builder's fields; the fields alone also go.
    const Json* fields = &doc;
    if (doc.is_object())
        if (auto c = doc.find("components"); c != doc.end() && c->is_array())
            for (const Json& e : *c)
                if (e.is_object() && e.value("type", Json()) == "LevelBuilder") fields = &e;
    LevelData level;
    std::string error;
    if (LevelData::FromJson(*fields, level, &error)) CheckLevel(level);
    else GrFuzz::Check(!error.empty(), "a refused level gives no reason");
    return 0;
}
