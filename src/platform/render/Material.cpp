/*
 * Keeps a shader pointer and a flat list of id and value pairs, read and written by integer id.
 * Each property setter goes through Put, which holds at most one entry per id; each getter goes
 * through Find and then checks which type the entry holds. The last write therefore decides the
 * stored type, and a getter asking for another one converts or falls back.
 */
#include "platform/render/Material.h"

#include "platform/core/Debug.h"
#include "platform/render/Texture.h"

namespace Engine {

// The id is looked up on the first call and kept in a static, so later calls skip the name lookup.
int Material::ColorId() { static int id = Shader::PropertyToID("_Color"); return id; }
int Material::MainTexId() { static int id = Shader::PropertyToID("_MainTex"); return id; }

Material::Material(const Shader* shader) : _shader(shader ? shader : Shader::Get(ShaderKind::Standard)) {}

Material::Material(const std::string& shaderName) : _shader(Shader::Find(shaderName)) {
    if (!_shader) {
        Debug::LogWarning("Shader not found: " + shaderName + " (using Standard)");
        _shader = Shader::Get(ShaderKind::Standard);
    }
}

void Material::SetShader(const Shader* s) {
    // Null is ignored because renderQueue() dereferences _shader when no queue is set.
    if (s) _shader = s;
}

// Linear scan. The pointer goes into _props, so a Put that adds an entry can invalidate it.
const Material::Property* Material::Find(int id) const {
    for (auto& p : _props)
        if (p.id == id) return &p;
    return nullptr;
}

void Material::Put(int id, Value v) {
    // Replaces the type along with the value: SetFloat on an id that held an int leaves a float.
    for (auto& p : _props)
        if (p.id == id) { p.value = std::move(v); return; }
    _props.push_back({id, std::move(v)});
}

void Material::SetTexture(int id, std::shared_ptr<Texture> t) { Put(id, std::move(t)); }
void Material::SetInt(int id, int v) { Put(id, v); }
void Material::SetFloat(int id, float v) { Put(id, v); }
void Material::SetVector(int id, const Vector4& v) { Put(id, v); }
void Material::SetColor(int id, const Color& c) { Put(id, c); }

std::shared_ptr<Texture> Material::GetTexture(int id) const {
    auto* p = Find(id);
    if (!p) return nullptr;
    auto* t = std::get_if<std::shared_ptr<Texture>>(&p->value);
    return t ? *t : nullptr;
}

// Numbers convert between int and float, as shader properties do.
int Material::GetInt(int id) const {
    auto* p = Find(id);
    if (!p) return 0;
    if (auto* i = std::get_if<int>(&p->value)) return *i;
    // The cast drops the fraction: 2.9 reads as 2 and -2.9 as -2.
    if (auto* f = std::get_if<float>(&p->value)) return static_cast<int>(*f);
    return 0;
}

float Material::GetFloat(int id) const {
    auto* p = Find(id);
    if (!p) return 0.f;
    if (auto* f = std::get_if<float>(&p->value)) return *f;
    if (auto* i = std::get_if<int>(&p->value)) return static_cast<float>(*i);
    return 0.f;
}

Vector4 Material::GetVector(int id) const {
    auto* p = Find(id);
    if (!p) return Vector4(0);
    if (auto* v = std::get_if<Vector4>(&p->value)) return *v;
    if (auto* c = std::get_if<Color>(&p->value)) return c->ToVector();
    return Vector4(0);
}

Color Material::GetColor(int id) const {
    auto* p = Find(id);
    if (!p) return Color::White();
    if (auto* c = std::get_if<Color>(&p->value)) return *c;
    if (auto* v = std::get_if<Vector4>(&p->value)) return {v->x, v->y, v->z, v->w};
    return Color::White();
}

} // namespace Engine
