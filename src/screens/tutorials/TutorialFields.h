#pragma once
// Small readers shared by the hints' scene-field bindings.
#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"

namespace Game::Scripts::Views::detail {

// Reads [x, y, z] into `out`; anything else leaves `out` as it is.
inline void ReadVector3(const Engine::Json& f, const char* name, Engine::Vector3& out) {
    auto it = f.find(name);
    if (it == f.end() || !it->is_array() || it->size() != 3) return;
    for (const auto& v : *it)
        if (!v.is_number()) return;
    out = {it->at(0).get<float>(), it->at(1).get<float>(), it->at(2).get<float>()};
}

} // namespace Game::Scripts::Views::detail
