#pragma once
// Renderers that build their mesh every frame: 3D text labels, trails and a simple particle system.
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/render/TextLayout.h"

namespace Engine {

// Text in the world, on the object's XY plane (readable from a camera looking along the object's +Z).
class TextMesh : public Renderer {
public:
    TextMesh();
    const std::string& text() const { return _text; }
    void SetText(std::string t) { _text = std::move(t); _dirty = true; }
    // World units per line of text (at scale 1).
    float characterSize() const { return _size; }
    void SetCharacterSize(float s) { _size = s; _dirty = true; }
    Color color() const { return _color; }
    void SetColor(const Color& c);
    TextAnchor anchor() const { return _anchor; }
    void SetAnchor(TextAnchor a) { _anchor = a; _dirty = true; }
    const TextLayoutResult& layout();

    Bounds bounds() const override;
    void Draw(DrawContext& ctx) override;

private:
    void Rebuild();
    void ApplyColors();
    std::string _text;
    float _size = 1;
    Color _color = Color::White();
    TextAnchor _anchor = TextAnchor::MiddleCenter;
    bool _dirty = true;
    TextLayoutResult _layout;
    std::vector<std::shared_ptr<Mesh>> _meshes; // one per atlas
    std::vector<std::shared_ptr<Material>> _pages;
    std::vector<std::vector<Color>> _tagColors; // per page and glyph; alpha < 0 = untagged
};

// A ribbon along the recent path of its object: points older than `time` seconds drop off; the
// width and colour run from start to end.
class TrailRenderer : public Renderer {
public:
    TrailRenderer();
    float time() const { return _time; }
    void SetTime(float s) { _time = s; }
    float startWidth() const { return _startWidth; }
    float endWidth() const { return _endWidth; }
    void SetWidths(float start, float end) { _startWidth = start; _endWidth = end; }
    float minVertexDistance() const { return _minDist; }
    void SetMinVertexDistance(float d) { _minDist = d; }
    Color startColor() const { return _startColor; }
    Color endColor() const { return _endColor; }
    void SetColors(const Color& start, const Color& end) { _startColor = start; _endColor = end; }
    // While off, no new points are added (old ones still fade away).
    bool emitting() const { return _emitting; }
    void SetEmitting(bool on) { _emitting = on; }
    void Clear() { _points.clear(); }
    int positionCount() const { return static_cast<int>(_points.size()); }

    void LateUpdate() override;
    Bounds bounds() const override;
    void Draw(DrawContext& ctx) override;

private:
    struct Point { Vector3 p; float t; };
    std::deque<Point> _points;
    float _time = 1, _startWidth = 0.2f, _endWidth = 0, _minDist = 0.1f;
    Color _startColor = Color::White(), _endColor = Color(1, 1, 1, 0);
    bool _emitting = true;
    std::shared_ptr<Mesh> _mesh = std::make_shared<Mesh>("Trail");
};

// Camera-facing square particles: bursts and a looping emitter, gravity, colour over life.
class ParticleSystem : public Renderer {
public:
    ParticleSystem();
    struct MainModule {
        float duration = 1;      // seconds of one emission cycle
        bool loop = false;
        float startLifetime = 1;
        float startSpeed = 5;
        float startSize = 0.2f;
        Color startColor = Color::White();
        float gravity = 1;       // multiplier of 9.81 m/s² downwards
        int maxParticles = 1000;
        bool playOnAwake = true;
        bool useUnscaledTime = false;
    } main;
    struct Burst { float time = 0; int count = 10; };
    float rateOverTime = 10;      // particles per second while playing
    std::vector<Burst> bursts;
    float coneAngle = 25;         // degrees around the object's +Z
    Color endColor = Color(1, 1, 1, 0);

    void Play();
    // Stops emitting; living particles finish (or vanish with `clear`).
    void Stop(bool clear = false);
    void Clear();
    void Emit(int count);
    bool isPlaying() const { return _playing; }
    bool isEmitting() const { return _playing; }
    // Alive, or playing and not yet done.
    bool IsAlive() const { return _playing || !_particles.empty(); }
    int particleCount() const { return static_cast<int>(_particles.size()); }
    void Seed(uint32_t s) { _rng.seed(s); }

    void Start() override;
    void Update() override;
    Bounds bounds() const override;
    void Draw(DrawContext& ctx) override;

private:
    struct Particle { Vector3 p, v; float age, life, size; Color color; };
    std::vector<Particle> _particles;
    bool _playing = false;
    float _t = 0, _emitCarry = 0;
    size_t _nextBurst = 0;
    std::mt19937 _rng{12345};
    std::shared_ptr<Mesh> _mesh = std::make_shared<Mesh>("Particles");
};

} // namespace Engine
