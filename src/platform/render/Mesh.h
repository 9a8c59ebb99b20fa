#pragma once
// Triangle meshes: built in code or taken from the primitive set (box, sphere, cylinder, plane, quad).
// Shared between renderers through std::shared_ptr.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Geometry.h"
#include "platform/render/GpuResource.h"

namespace Engine {

enum class PrimitiveType { Sphere, Cylinder, Cube, Plane, Quad };

class Mesh {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : _name(std::move(name)) {}

    const std::string& name() const { return _name; }
    void SetName(std::string n) { _name = std::move(n); }

    const std::vector<Vector3>& vertices() const { return _vertices; }
    const std::vector<Vector3>& normals() const { return _normals; }
    const std::vector<Vector2>& uv() const { return _uv; }
    const std::vector<Color>& colors() const { return _colors; }
    // Setting vertices keeps the other channels only when their length still matches.
    void SetVertices(std::vector<Vector3> v);
    void SetNormals(std::vector<Vector3> n);
    void SetUVs(std::vector<Vector2> uv);
    void SetColors(std::vector<Color> c);

    int subMeshCount() const { return static_cast<int>(_subMeshes.size()); }
    void SetSubMeshCount(int n) { _subMeshes.resize(static_cast<size_t>(n < 1 ? 1 : n)); Touch(); }
    const std::vector<uint32_t>& GetTriangles(int subMesh = 0) const;
    // Index triples (clockwise seen from the front, as in the usual engines).
    void SetTriangles(std::vector<uint32_t> indices, int subMesh = 0, bool recalculateBounds = true);
    size_t triangleCount() const;

    // Local bounding box of the vertices.
    const Bounds& bounds() const { return _bounds; }
    void RecalculateBounds();
    // Smooth normals from the triangles.
    void RecalculateNormals();
    void Clear();

    // Changes on every edit; the GPU copy follows.
    uint64_t version() const { return _version; }
    GpuSlot& gpu() const { return _gpu; }

    // Shared unit primitives: Cube 1x1x1, Sphere diameter 1, Cylinder height 2 diameter 1,
    // Plane 10x10 facing +Y, Quad 1x1 facing −Z (its front is seen from a camera looking along +Z).
    static std::shared_ptr<Mesh> GetPrimitive(PrimitiveType type);

private:
    void Touch() { ++_version; }
    std::string _name;
    std::vector<Vector3> _vertices, _normals;
    std::vector<Vector2> _uv;
    std::vector<Color> _colors;
    std::vector<std::vector<uint32_t>> _subMeshes{1};
    Bounds _bounds;
    uint64_t _version = 1;
    mutable GpuSlot _gpu;
};

} // namespace Engine
