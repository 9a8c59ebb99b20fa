/*
 * Builds the geometry of text labels, trails and particles and queues it in the DrawContext of the
 * camera being drawn. A label is laid out lazily, when it is dirty and its layout, bounds or draw
 * is asked for, and its meshes are kept until the next change. Trails and particles advance once
 * per update but rebuild their mesh in each Draw, because their quads turn towards that pass's
 * camera. Their vertices are already in world space, so they are queued with an identity matrix,
 * while labels use the object's matrix.
 */
#include "platform/render/Effects.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawContext.h"
#include "platform/render/Texture.h"
#include "platform/time/Time.h"

namespace Engine {

// ---------------- TextMesh ----------------

TextMesh::TextMesh() {
    SetShadowCastingMode(ShadowCastingMode::Off);
}

void TextMesh::SetColor(const Color& c) {
    _color = c;
    // A colour change needs no new layout. When one is due anyway, Rebuild applies the colour at
    // its end.
    if (!_dirty) ApplyColors();
}

void TextMesh::ApplyColors() {
    // Glyphs take the label's colour unless a <color> tag gave them their own.
    for (size_t i = 0; i < _meshes.size(); ++i) {
        std::vector<Color> col;
        col.reserve(_tagColors[i].size() * 4);
        for (auto& t : _tagColors[i]) {
            // A tagged glyph keeps its own RGB but its alpha is multiplied by the label's, so
            // fading the label fades it too: 0.5 under a label at 0.5 gives 0.25. Negative alpha
            // marks an untagged glyph.
            Color c = t.a >= 0 ? Color(t.r, t.g, t.b, t.a * _color.a) : _color;
            col.insert(col.end(), {c, c, c, c});
        }
        _meshes[i]->SetColors(std::move(col));
    }
}

const TextLayoutResult& TextMesh::layout() {
    if (_dirty) Rebuild();
    return _layout;
}

// Makes one mesh and one material per glyph atlas. _meshes, _pages and _tagColors are parallel:
// index i means the same atlas in all three, and ApplyColors and Draw rely on it.
void TextMesh::Rebuild() {
    _dirty = false;
    TextSettings st;
    st.fontSize = _size;
    // A size of 2 gives 24 pixels per unit. The lower bound keeps a size of 0 from dividing by
    // zero.
    st.pixelsPerUnit = 48.f / std::max(_size, 1e-3f); // atlases of 48 px lines
    st.alignment = _anchor;
    st.wrap = false;
    _layout = LayoutText(_text, st, {0, 0});
    // With an empty box the alignment places the text around the object's origin (the anchor).
    std::vector<std::pair<std::shared_ptr<Texture2D>, std::vector<const TextGlyphQuad*>>> pages;
    // pages keeps pointers into _layout.quads, so the layout must not change until the meshes are
    // built.
    for (auto& q : _layout.quads) {
        auto atlas = GlyphAtlas(q.bold, q.pixelSize);
        if (!atlas) continue;
        auto it = std::find_if(pages.begin(), pages.end(), [&](auto& p) { return p.first == atlas; });
        // push_back may move the elements, so the iterator is taken anew.
        if (it == pages.end()) { pages.push_back({atlas, {}}); it = pages.end() - 1; }
        it->second.push_back(&q);
    }
    _meshes.clear();
    _pages.clear();
    _tagColors.clear();
    for (auto& [atlas, qs] : pages) {
        std::vector<Vector3> v;
        std::vector<Vector2> uv;
        std::vector<Color> tags;
        std::vector<uint32_t> idx;
        for (auto* q : qs) {
            // Index of this glyph's first corner. The second glyph starts at 4 and gets the
            // triangles 4, 5, 6 and 4, 6, 7.
            uint32_t b = static_cast<uint32_t>(v.size());
            Rect r = q->rect;
            v.insert(v.end(), {{r.xMin(), r.yMin(), 0}, {r.xMin(), r.yMax(), 0}, {r.xMax(), r.yMax(), 0}, {r.xMax(), r.yMin(), 0}});
            uv.insert(uv.end(), {{q->uv.xMin(), q->uv.yMin()}, {q->uv.xMin(), q->uv.yMax()}, {q->uv.xMax(), q->uv.yMax()}, {q->uv.xMax(), q->uv.yMin()}});
            tags.push_back(q->colorTagged ? q->color : Color(0, 0, 0, -1)); // alpha -1: untagged
            idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        auto m = std::make_shared<Mesh>("Text");
        m->SetVertices(std::move(v));
        m->SetUVs(std::move(uv));
        m->SetTriangles(std::move(idx));
        auto mat = std::make_shared<Material>(Shader::Get(ShaderKind::Text));
        mat->SetMainTexture(atlas);
        _meshes.push_back(m);
        _pages.push_back(mat);
        _tagColors.push_back(std::move(tags));
    }
    // Has to come last, as it reads the tags and writes into the meshes filled above.
    ApplyColors();
}

Bounds TextMesh::bounds() const {
    // Camera culling asks for the bounds before Draw, so a pending rebuild must happen here or the
    // test would use the old text.
    const_cast<TextMesh*>(this)->layout();
    Bounds b;
    bool any = false;
    for (auto& m : _meshes) {
        // The first mesh replaces the default box instead of growing it, which would otherwise
        // pull the origin into the bounds.
        if (!any) b = m->bounds(); else b.Encapsulate(m->bounds());
        any = true;
    }
    return b.Transformed(transform()->localToWorldMatrix());
}

void TextMesh::Draw(DrawContext& ctx) {
    layout();
    Matrix4x4 model = transform()->localToWorldMatrix();
    for (size_t i = 0; i < _meshes.size(); ++i) ctx.Add(*_meshes[i], 0, *_pages[i], model);
}

// ---------------- TrailRenderer ----------------

TrailRenderer::TrailRenderer() {
    SetSharedMaterial(std::make_shared<Material>(Shader::Get(ShaderKind::Particles)));
}

void TrailRenderer::LateUpdate() {
    // Points are stored oldest first, so expiry only has to look at the front. It runs before the
    // emitting check, so a trail that stopped emitting still fades out.
    float now = Time::time();
    while (!_points.empty() && now - _points.front().t > _time) _points.pop_front();
    if (!_emitting) return;
    Vector3 p = transform()->position();
    // Measured from the last kept point, so slow movement adds up: with a minimum of 0.5, steps of
    // 0.3 add a point at every second step.
    if (_points.empty() || glm::length(p - _points.back().p) >= _minDist) _points.push_back({p, now});
}

Bounds TrailRenderer::bounds() const {
    if (_points.empty()) return Bounds(transform()->position(), Vector3(0));
    Bounds b(_points.front().p, Vector3(0));
    for (auto& pt : _points) b.Encapsulate(pt.p);
    float w = std::max(_startWidth, _endWidth);
    // The points are only the centre line; the margin covers the strip's width, so culling does
    // not drop a trail whose edge is still in view.
    b.extents += Vector3(w);
    return b;
}

void TrailRenderer::Draw(DrawContext& ctx) {
    // One point makes no segment, so at least two are needed.
    if (_points.size() < 2 || _materials.empty() || !_materials[0]) {
        // A trail that has faded out keeps no strip: a level has many idle ones (skid marks).
        if (!_mesh->vertices().empty()) {
            _mesh->SetVertices({}); // moved in: the old arrays are freed, not just emptied
            _mesh->SetColors({});
            _mesh->SetUVs({});
            _mesh->SetTriangles({});
        }
        return;
    }
    Vector3 camPos = ctx.pass.cameraPosition;
    float now = Time::time();
    size_t n = _points.size();
    // Sized once: the mesh keeps these arrays until the next frame's strip replaces them.
    std::vector<Vector3> v;
    std::vector<Color> col;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    v.reserve(2 * n);
    col.reserve(2 * n);
    uv.reserve(2 * n);
    // Each point gives two vertices and each gap between points two triangles: 3 points make 6
    // vertices and 12 indices.
    idx.reserve(6 * (n - 1));
    for (size_t i = 0; i < n; ++i) {
        // Newest point = start of the trail.
        float age = _time > 0 ? std::clamp((now - _points[i].t) / _time, 0.f, 1.f) : 0.f;
        // Age runs from 0 (new) to 1 (about to expire). A point 0.5 s old in a 2 s trail has age
        // 0.25; a width going from 1 to 0 is then 0.75.
        float w = _startWidth + (_endWidth - _startWidth) * age;
        Color c = Color::Lerp(_startColor, _endColor, age);
        // Direction from the previous to the next point, which smooths the corners; the two ends
        // use their single neighbour.
        Vector3 dir = _points[std::min(i + 1, n - 1)].p - _points[i > 0 ? i - 1 : 0].p;
        // Perpendicular to both the trail and the line to the camera, so the strip shows its flat
        // side.
        Vector3 side = glm::cross(dir, camPos - _points[i].p);
        // The cross product vanishes when the trail points straight at the camera or the
        // neighbours coincide, and a zero vector cannot be normalised.
        if (glm::length(side) < 1e-6f) side = Vector3(1, 0, 0);
        side = glm::normalize(side) * (w * 0.5f);
        v.push_back(_points[i].p - side);
        v.push_back(_points[i].p + side);
        col.insert(col.end(), {c, c});
        uv.insert(uv.end(), {{age, 0}, {age, 1}});
        if (i > 0) {
            // Joins the previous point's pair to this one: at i = 1 the triangles are 0, 1, 3 and
            // 0, 3, 2.
            uint32_t b = static_cast<uint32_t>(2 * (i - 1));
            idx.insert(idx.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
        }
    }
    _mesh->SetVertices(std::move(v));
    _mesh->SetColors(std::move(col));
    _mesh->SetUVs(std::move(uv));
    _mesh->SetTriangles(std::move(idx));
    ctx.Add(*_mesh, 0, *_materials[0], Matrix4x4(1.f));
}

// ---------------- ParticleSystem ----------------

ParticleSystem::ParticleSystem() {
    SetSharedMaterial(std::make_shared<Material>(Shader::Get(ShaderKind::Particles)));
    SetShadowCastingMode(ShadowCastingMode::Off);
}

void ParticleSystem::Start() {
    // A system already started by hand is not restarted.
    if (main.playOnAwake && !_playing) Play();
}

// Rewinds the clock, the emission remainder and the bursts. Live particles stay.
void ParticleSystem::Play() {
    _playing = true;
    _t = 0;
    _emitCarry = 0;
    _nextBurst = 0;
}

// Without clear, the live particles go on moving and ageing in Update until their life ends.
void ParticleSystem::Stop(bool clear) {
    _playing = false;
    if (clear) Clear();
}

void ParticleSystem::Clear() { _particles.clear(); }

// Works whether or not the system is playing. Whatever exceeds maxParticles is dropped, not
// postponed.
void ParticleSystem::Emit(int count) {
    std::uniform_real_distribution<float> u(0.f, 1.f);
    Transform* t = transform();
    Vector3 origin = t->position();
    Quaternion rot = t->rotation();
    for (int i = 0; i < count && static_cast<int>(_particles.size()) < main.maxParticles; ++i) {
        // A direction inside the cone around +Z.
        float a = coneAngle * Mathf::Deg2Rad * std::sqrt(u(_rng));
        // The square root above offsets the crowding near the axis: a draw of 0.25 in a 30 degree
        // cone tilts by 15 degrees, not 7.5.
        float phi = 2 * Mathf::PI * u(_rng);
        Vector3 d(std::sin(a) * std::cos(phi), std::sin(a) * std::sin(phi), std::cos(a));
        // Speed, lifetime, size and colour are copied at birth, so later changes to main reach new
        // particles only.
        _particles.push_back({origin, rot * d * main.startSpeed, 0.f, main.startLifetime, main.startSize, main.startColor});
    }
}

void ParticleSystem::Update() {
    float dt = main.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    if (_playing) {
        float prev = _t;
        // The burst loop below stops at the first entry not yet due, so bursts must be listed in
        // order of time.
        _t += dt;
        while (_nextBurst < bursts.size() && bursts[_nextBurst].time <= _t) Emit(bursts[_nextBurst++].count);
        // Only time within the duration counts: going from 4.9 to 5.1 with a duration of 5 adds
        // 0.1 s. The fraction is carried over: at 20 per second and 0.016 s frames it grows by
        // 0.32, so the fourth frame emits one and keeps 0.28.
        _emitCarry += rateOverTime * (std::min(_t, main.duration) - std::min(prev, main.duration));
        int n = static_cast<int>(_emitCarry);
        if (n > 0) { Emit(n); _emitCarry -= n; }
        if (_t >= main.duration) {
            // Keeps the overshoot, so loops do not drift: 5.1 becomes 0.1.
            if (main.loop) { _t -= main.duration; _nextBurst = 0; }
            else _playing = false;
        }
    }
    Vector3 g(0, -9.81f * main.gravity, 0);
    for (auto& p : _particles) {
        p.age += dt;
        // Velocity is updated before position, so this step already moves with the new speed.
        // Particles emitted above take the full step too.
        p.v += g * dt;
        p.p += p.v * dt;
    }
    _particles.erase(std::remove_if(_particles.begin(), _particles.end(), [](const Particle& p) { return p.age >= p.life; }),
                     _particles.end());
}

Bounds ParticleSystem::bounds() const {
    if (_particles.empty()) return Bounds(transform()->position(), Vector3(0));
    Bounds b(_particles.front().p, Vector3(0));
    for (auto& p : _particles) b.Encapsulate(p.p);
    b.extents += Vector3(main.startSize);
    return b;
}

void ParticleSystem::Draw(DrawContext& ctx) {
    if (_particles.empty() || _materials.empty() || !_materials[0]) return;
    // Billboards: the camera's right and up axes in world space.
    Matrix4x4 inv = glm::inverse(ctx.pass.view);
    // The first two columns of the inverse view are the camera's axes.
    Vector3 right = glm::normalize(Vector3(inv[0])), up = glm::normalize(Vector3(inv[1]));
    std::vector<Vector3> v;
    std::vector<Color> col;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    for (auto& p : _particles) {
        float k = p.life > 0 ? p.age / p.life : 1.f;
        // RGB is tinted by endColor, but the alpha heads for endColor's own value, whatever the
        // particle started with.
        Color c = Color::Lerp(p.color, Color(p.color.r * endColor.r, p.color.g * endColor.g, p.color.b * endColor.b, endColor.a), k);
        Vector3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
        uint32_t b = static_cast<uint32_t>(v.size());
        v.insert(v.end(), {p.p - r - u, p.p - r + u, p.p + r + u, p.p + r - u});
        col.insert(col.end(), {c, c, c, c});
        uv.insert(uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
        idx.insert(idx.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    _mesh->SetVertices(std::move(v));
    _mesh->SetColors(std::move(col));
    _mesh->SetUVs(std::move(uv));
    _mesh->SetTriangles(std::move(idx));
    ctx.Add(*_mesh, 0, *_materials[0], Matrix4x4(1.f));
}

} // namespace Engine
