#pragma once
// A shader and its named properties: textures, ints, floats, vectors and colours.
//
// Materials are shared through std::shared_ptr. A renderer's sharedMaterial is the asset several
// renderers use; Renderer::material() clones it once into the renderer's own instance, so that
// per-object changes (colour, slicing values) stay on that object.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Shader.h"

namespace Engine {

class Texture;

class Material {
public:
    explicit Material(const Shader* shader);
    // Unknown names fall back to "Standard" (logged).
    explicit Material(const std::string& shaderName);
    Material(const Material& other) = default;
    Material& operator=(const Material& other) = default;

    const Shader* shader() const { return _shader; }
    void SetShader(const Shader* s);
    const std::string& name() const { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    int renderQueue() const { return _renderQueue >= 0 ? _renderQueue : _shader->renderQueue(); }
    void SetRenderQueue(int q) { _renderQueue = q; }

    // "_Color" and "_MainTex".
    Color color() const { return GetColor(ColorId()); }
    void SetColor(const Color& c) { SetColor(ColorId(), c); }
    std::shared_ptr<Texture> mainTexture() const { return GetTexture(MainTexId()); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture(MainTexId(), std::move(t)); }

    void SetTexture(const std::string& name, std::shared_ptr<Texture> t) { SetTexture(Shader::PropertyToID(name), std::move(t)); }
    void SetInt(const std::string& name, int v) { SetInt(Shader::PropertyToID(name), v); }
    void SetFloat(const std::string& name, float v) { SetFloat(Shader::PropertyToID(name), v); }
    void SetVector(const std::string& name, const Vector4& v) { SetVector(Shader::PropertyToID(name), v); }
    void SetColor(const std::string& name, const Color& c) { SetColor(Shader::PropertyToID(name), c); }
    std::shared_ptr<Texture> GetTexture(const std::string& name) const { return GetTexture(Shader::PropertyToID(name)); }
    int GetInt(const std::string& name) const { return GetInt(Shader::PropertyToID(name)); }
    float GetFloat(const std::string& name) const { return GetFloat(Shader::PropertyToID(name)); }
    Vector4 GetVector(const std::string& name) const { return GetVector(Shader::PropertyToID(name)); }
    Color GetColor(const std::string& name) const { return GetColor(Shader::PropertyToID(name)); }
    bool HasProperty(const std::string& name) const { return Find(Shader::PropertyToID(name)) != nullptr; }

    // By property id (Shader::PropertyToID).
    void SetTexture(int id, std::shared_ptr<Texture> t);
    void SetInt(int id, int v);
    void SetFloat(int id, float v);
    void SetVector(int id, const Vector4& v);
    void SetColor(int id, const Color& c);
    // Missing properties read as null / 0 / zero vector / white (colour).
    std::shared_ptr<Texture> GetTexture(int id) const;
    int GetInt(int id) const;
    float GetFloat(int id) const;
    Vector4 GetVector(int id) const;
    Color GetColor(int id) const;

    using Value = std::variant<int, float, Vector4, Color, std::shared_ptr<Texture>>;
    struct Property {
        int id;
        Value value;
    };
    const std::vector<Property>& properties() const { return _props; }

    static int ColorId();
    static int MainTexId();

private:
    const Property* Find(int id) const;
    void Put(int id, Value v);
    const Shader* _shader;
    std::string _name;
    int _renderQueue = -1;
    std::vector<Property> _props;
};

} // namespace Engine
