/*
 * Stores vertex arrays and per-sub-mesh index lists, derives bounds and normals from them, and
 * builds the primitive shapes. Vertices must be set before triangles, because SetTriangles checks
 * indices against the current vertex list. The primitive makers collect vertices and triangles in
 * a Builder, which fixes the winding and then fills a Mesh through the same public setters.
 * GetPrimitive builds each shape on first request and hands out the shared copy afterwards.
 */
#include "platform/render/Mesh.h"

#include <cmath>
#include <map>

#include "platform/core/Runtime.h"

namespace Engine {

void Mesh::SetVertices(std::vector<Vector3> v) {
    size_t n = v.size();
    _vertices = std::move(v);
    // An attribute array is kept only while it still matches the vertices one to one, so moving
    // points without changing their number preserves normals, UVs and colours.
    if (_normals.size() != n) _normals.clear();
    if (_uv.size() != n) _uv.clear();
    if (_colors.size() != n) _colors.clear();
    Touch();
}
void Mesh::SetNormals(std::vector<Vector3> n) { _normals = std::move(n); Touch(); }
void Mesh::SetUVs(std::vector<Vector2> uv) { _uv = std::move(uv); Touch(); }
void Mesh::SetColors(std::vector<Color> c) { _colors = std::move(c); Touch(); }

const std::vector<uint32_t>& Mesh::GetTriangles(int subMesh) const {
    // Static, so the reference returned for an out-of-range sub-mesh stays valid after the call.
    static const std::vector<uint32_t> empty;
    if (subMesh < 0 || subMesh >= subMeshCount()) return empty;
    return _subMeshes[static_cast<size_t>(subMesh)];
}

void Mesh::SetTriangles(std::vector<uint32_t> indices, int subMesh, bool recalculateBounds) {
    if (subMesh < 0) return;
    // Skipped numbers become empty sub-meshes: setting 2 on a mesh with one also creates an empty
    // 1.
    if (subMesh >= subMeshCount()) _subMeshes.resize(static_cast<size_t>(subMesh) + 1);
    // Indices past the vertex list would read out of bounds on the GPU: drop such triangles.
    std::vector<uint32_t> ok;
    ok.reserve(indices.size());
    // Only whole triples are read, so 7 indices give at most 2 triangles. With 4 vertices, {0,1,2,
    // 2,3,4} keeps just the first.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        if (indices[i] < _vertices.size() && indices[i + 1] < _vertices.size() && indices[i + 2] < _vertices.size())
            ok.insert(ok.end(), {indices[i], indices[i + 1], indices[i + 2]});
    _subMeshes[static_cast<size_t>(subMesh)] = std::move(ok);
    if (recalculateBounds) RecalculateBounds();
    Touch();
}

size_t Mesh::triangleCount() const {
    size_t n = 0;
    for (auto& s : _subMeshes) n += s.size() / 3;
    return n;
}

void Mesh::RecalculateBounds() {
    if (_vertices.empty()) { _bounds = Bounds(); return; }
    // Seeded from a real vertex, not zero, so a mesh away from the origin does not get bounds
    // stretched to include it.
    Vector3 mn = _vertices[0], mx = _vertices[0];
    for (auto& v : _vertices) { mn = glm::min(mn, v); mx = glm::max(mx, v); }
    _bounds = Bounds::FromMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
    std::vector<Vector3> n(_vertices.size(), Vector3(0));
    for (auto& sm : _subMeshes)
        for (size_t i = 0; i + 2 < sm.size(); i += 3) {
            const Vector3 &a = _vertices[sm[i]], &b = _vertices[sm[i + 1]], &c = _vertices[sm[i + 2]];
            Vector3 f = glm::cross(b - a, c - a); // front normal of a clockwise triangle (left-handed)
            // The cross product is left unnormalised: its length is twice the triangle's area, so
            // larger triangles weigh more in a shared vertex's normal.
            n[sm[i]] += f; n[sm[i + 1]] += f; n[sm[i + 2]] += f;
        }
    // Unused vertices and cancelled sums have no direction; they get straight up, as normalising a
    // zero vector would give NaN.
    for (auto& v : n) v = glm::length(v) > 1e-12f ? glm::normalize(v) : Vector3(0, 1, 0);
    _normals = std::move(n);
    Touch();
}

void Mesh::Clear() {
    _vertices.clear(); _normals.clear(); _uv.clear(); _colors.clear();
    // One empty sub-mesh remains, so index 0 is still valid.
    _subMeshes.assign(1, {});
    _bounds = Bounds();
    Touch();
}

namespace {
struct Builder {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    uint32_t Add(Vector3 p, Vector3 nn, Vector2 t) {
        v.push_back(p); n.push_back(nn); uv.push_back(t);
        return static_cast<uint32_t>(v.size() - 1);
    }
    // Adds a triangle, turned so that its front faces along the vertices' normal.
    void Tri(uint32_t a, uint32_t b, uint32_t c) {
        Vector3 f = glm::cross(v[b] - v[a], v[c] - v[a]);
        // For MakeQuad's first triangle the cross product is (0,0,1) and the normals sum to
        // (0,0,-3); the dot is -3, so b and c swap. Callers can thus pass corners in either
        // direction.
        if (glm::dot(f, n[a] + n[b] + n[c]) < 0) std::swap(b, c);
        idx.insert(idx.end(), {a, b, c});
    }
    // Corners must run round the outline, since both halves share the a-c diagonal.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { Tri(a, b, c); Tri(a, c, d); }
    std::shared_ptr<Mesh> Make(const char* name) {
        auto m = std::make_shared<Mesh>(name);
        // Vertices go first, or SetTriangles would drop every index. The arrays are moved out, so
        // a Builder makes one mesh.
        m->SetVertices(std::move(v));
        m->SetNormals(std::move(n));
        m->SetUVs(std::move(uv));
        m->SetTriangles(std::move(idx));
        return m;
    }
};

std::shared_ptr<Mesh> MakeCube() {
    Builder b;
    const Vector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto& nrm : axes) {
        // u must not be parallel to the normal, or the cross product below would be zero. For
        // normal (1,0,0), u is (0,1,0) and w is (0,0,1).
        Vector3 u = std::abs(nrm.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        Vector3 w = glm::cross(nrm, u);
        Vector3 c = nrm * 0.5f;
        // Each face adds its own four corners, 24 in all, so that edges stay hard and every face
        // has the full UV square.
        uint32_t i0 = b.Add(c - u * 0.5f - w * 0.5f, nrm, {0, 0});
        uint32_t i1 = b.Add(c + u * 0.5f - w * 0.5f, nrm, {1, 0});
        uint32_t i2 = b.Add(c + u * 0.5f + w * 0.5f, nrm, {1, 1});
        uint32_t i3 = b.Add(c - u * 0.5f + w * 0.5f, nrm, {0, 1});
        b.Quad(i0, i1, i2, i3);
    }
    return b.Make("Cube");
}

std::shared_ptr<Mesh> MakeSphere() {
    Builder b;
    const int seg = 24, rings = 16;
    for (int r = 0; r <= rings; ++r) {
        float phi = Mathf::PI * r / rings;
        // The last column repeats the first position with u = 1 instead of 0, so the texture does
        // not run backwards across the seam. That makes 25 vertices per ring.
        for (int s = 0; s <= seg; ++s) {
            float th = 2 * Mathf::PI * s / seg;
            Vector3 n(std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th));
            b.Add(n * 0.5f, n, {float(s) / seg, 1.f - float(r) / rings});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < seg; ++s) {
            uint32_t a = r * (seg + 1) + s, c = a + seg + 1;
            // At the poles a whole ring sits on one point, so the triangle with two corners there
            // has no area and is skipped: the first kind in the top row, the second in the bottom
            // row.
            if (r > 0) b.Tri(a, c, a + 1);
            if (r < rings - 1) b.Tri(a + 1, c, c + 1);
        }
    return b.Make("Sphere");
}

std::shared_ptr<Mesh> MakeCylinder() {
    Builder b;
    const int seg = 24;
    for (int s = 0; s < seg; ++s) {
        float t0 = 2 * Mathf::PI * s / seg, t1 = 2 * Mathf::PI * (s + 1) / seg;
        Vector3 n0(std::cos(t0), 0, std::sin(t0)), n1(std::cos(t1), 0, std::sin(t1));
        // Radius 0.5, with y from -1 to 1. Side normals point outwards and match between
        // neighbouring segments, so the side shades smoothly.
        uint32_t a = b.Add(n0 * 0.5f + Vector3(0, -1, 0), n0, {float(s) / seg, 0});
        uint32_t c = b.Add(n1 * 0.5f + Vector3(0, -1, 0), n1, {float(s + 1) / seg, 0});
        uint32_t d = b.Add(n1 * 0.5f + Vector3(0, 1, 0), n1, {float(s + 1) / seg, 1});
        uint32_t e = b.Add(n0 * 0.5f + Vector3(0, 1, 0), n0, {float(s) / seg, 1});
        b.Quad(a, c, d, e);
        for (float y : {-1.f, 1.f}) {
            // Serves as both the cap's centre and its normal. Caps need separate vertices because
            // their normals differ from the side's.
            Vector3 up(0, y, 0);
            uint32_t m = b.Add(up, up, {0.5f, 0.5f});
            uint32_t p0 = b.Add(n0 * 0.5f + up, up, {0.5f + n0.x * 0.5f, 0.5f + n0.z * 0.5f});
            uint32_t p1 = b.Add(n1 * 0.5f + up, up, {0.5f + n1.x * 0.5f, 0.5f + n1.z * 0.5f});
            b.Tri(m, p0, p1);
        }
    }
    return b.Make("Cylinder");
}

std::shared_ptr<Mesh> MakePlane() {
    Builder b;
    const int n = 10;
    // 11 by 11 points span 10 units centred on the origin, from -5 to 5.
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) b.Add({x - 5.f, 0, z - 5.f}, {0, 1, 0}, {float(x) / n, float(z) / n});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Rows are 11 vertices apart: for x = 2, z = 1, a is 13 and the corners are 13, 14, 25
            // and 24.
            uint32_t a = z * (n + 1) + x;
            b.Quad(a, a + 1, a + n + 2, a + n + 1);
        }
    return b.Make("Plane");
}

std::shared_ptr<Mesh> MakeQuad() {
    Builder b;
    // Faces -Z; Tri turns both triangles to match.
    Vector3 nrm(0, 0, -1);
    uint32_t a = b.Add({-0.5f, -0.5f, 0}, nrm, {0, 0});
    uint32_t c = b.Add({0.5f, -0.5f, 0}, nrm, {1, 0});
    uint32_t d = b.Add({0.5f, 0.5f, 0}, nrm, {1, 1});
    uint32_t e = b.Add({-0.5f, 0.5f, 0}, nrm, {0, 1});
    b.Quad(a, c, d, e);
    return b.Make("Quad");
}
} // namespace

std::shared_ptr<Mesh> Mesh::GetPrimitive(PrimitiveType type) {
    // Built once per process; never edited, so sharing them is safe.
    static std::map<PrimitiveType, std::shared_ptr<Mesh>> cache;
    // A new key starts as null, which triggers the build. A type without a case below stays null
    // and is returned so.
    auto& m = cache[type];
    if (!m) {
        switch (type) {
        case PrimitiveType::Cube: m = MakeCube(); break;
        case PrimitiveType::Sphere: m = MakeSphere(); break;
        case PrimitiveType::Cylinder: m = MakeCylinder(); break;
        case PrimitiveType::Plane: m = MakePlane(); break;
        case PrimitiveType::Quad: m = MakeQuad(); break;
        }
    }
    return m;
}

} // namespace Engine
