#pragma once
// Built-in shaders, found by name. Each names one GL program of the back end; property names are
// matched to the program's uniforms at draw time.
//
//   "Standard"          flat-lit: _Color × _MainTex × (ambient + sun diffuse)
//   "Unlit/Color"       _Color
//   "Unlit/Texture"     _Color × _MainTex
//   "Unlit/Transparent" _Color × _MainTex, alpha blended
//   "Skybox/Gradient"   vertical gradient from _BottomColor to _TopColor (RenderSettings::skybox)
//   "Portal/Screen"     when displayMask is 1, _MainTex sampled at the fragment's screen position;
//                       otherwise _Color
//   "Portal/Slice"      Standard, discarding the side of the plane through
//                       sliceCentre + sliceNormal × sliceOffsetDst where dot(p − that point, sliceNormal) > 0
//                       (a zero sliceNormal slices nothing)
//   "Particles/Unlit"   vertex colour × _MainTex, alpha blended
//   "Text"              3D text labels: _Color × atlas coverage, alpha blended
//   "UI/Default"        screen-space UI (used by the UI layer)
#include <string>

namespace Engine {

enum class ShaderKind { Standard, UnlitColor, UnlitTexture, UnlitTransparent, SkyGradient, PortalScreen, Slice, Particles, Text, UI };

class Shader {
public:
    // The built-in shader of this name, or null.
    static const Shader* Find(const std::string& name);
    static const Shader* Get(ShaderKind kind);

    // Stable integer for a property name (faster Set/Get by id).
    static int PropertyToID(const std::string& name);
    static const std::string& PropertyName(int id);

    const std::string& name() const { return _name; }
    ShaderKind kind() const { return _kind; }
    bool transparent() const { return _transparent; }
    // 2000 opaque geometry, 1000 background, 3000 transparent.
    int renderQueue() const { return _transparent ? 3000 : 2000; }

    Shader(std::string name, ShaderKind kind, bool transparent) : _name(std::move(name)), _kind(kind), _transparent(transparent) {}

private:
    std::string _name;
    ShaderKind _kind;
    bool _transparent;
};

} // namespace Engine
