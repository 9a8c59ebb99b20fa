/*
 * Holds the table of built-in shaders and the numbering of property names. Both are created on
 * first use and last for the whole process, so shader pointers and property ids stay valid from
 * run to run.
 */
#include "platform/render/Shader.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace Engine {

namespace {
struct Registry {
    // Held by pointer, so a shader's address does not move when the vector grows.
    std::vector<std::unique_ptr<Shader>> shaders;
    Registry() {
        auto add = [&](const char* n, ShaderKind k, bool t) { shaders.push_back(std::make_unique<Shader>(n, k, t)); };
        add("Standard", ShaderKind::Standard, false);
        add("Unlit/Color", ShaderKind::UnlitColor, false);
        add("Unlit/Texture", ShaderKind::UnlitTexture, false);
        add("Unlit/Transparent", ShaderKind::UnlitTransparent, true);
        add("Skybox/Gradient", ShaderKind::SkyGradient, false);
        add("Portal/Screen", ShaderKind::PortalScreen, false);
        add("Portal/Slice", ShaderKind::Slice, false);
        add("Particles/Unlit", ShaderKind::Particles, true);
        add("Text", ShaderKind::Text, true);
        add("UI/Default", ShaderKind::UI, true);
    }
};
Registry& R() {
    static Registry r;
    return r;
}
struct Names {
    std::unordered_map<std::string, int> ids;
    std::vector<std::string> names;
};
Names& N() {
    static Names n;
    return n;
}
} // namespace

const Shader* Shader::Find(const std::string& name) {
    for (auto& s : R().shaders)
        if (s->name() == name) return s.get();
    return nullptr;
}

const Shader* Shader::Get(ShaderKind kind) {
    for (auto& s : R().shaders)
        if (s->kind() == kind) return s.get();
    // A kind without an entry falls back to the first one, "Standard".
    return R().shaders.front().get();
}

int Shader::PropertyToID(const std::string& name) {
    auto& n = N();
    auto it = n.ids.find(name);
    if (it != n.ids.end()) return it->second;
    // The id is the index the name is about to take: the first name gets 0, the second 1.
    int id = static_cast<int>(n.names.size());
    n.names.push_back(name);
    n.ids.emplace(name, id);
    return id;
}

const std::string& Shader::PropertyName(int id) {
    // Static, so the reference returned for an id out of range stays valid. A reference into names
    // lasts only until PropertyToID adds another name.
    static const std::string none;
    auto& n = N();
    return id >= 0 && id < static_cast<int>(n.names.size()) ? n.names[static_cast<size_t>(id)] : none;
}

} // namespace Engine
