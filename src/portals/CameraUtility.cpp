/*
 * Projects mesh bounds into a camera's viewport and compares the resulting boxes, so that
 * Portal::Render can skip hidden screens and end its recursion early. BoundsOverlap builds one box
 * per mesh through GetScreenRectFromBounds, which feeds eight projected corners to
 * MinMax3D::AddPoint. Nothing is kept between calls, and Portal also walks the corner table for
 * its clip rectangle.
 */
#include "portals/CameraUtility.h"

#include <algorithm>
#include <limits>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "platform/render/Geometry.h"
#include "platform/render/Renderer.h"

using namespace Engine;

const std::array<Vector3, 8> CameraUtility::cubeCornerOffsets = {
    Vector3(1, 1, 1),   Vector3(-1, 1, 1),  Vector3(-1, -1, 1), Vector3(-1, -1, -1),
    Vector3(-1, 1, -1), Vector3(1, -1, -1), Vector3(1, 1, -1),  Vector3(1, -1, 1),
};

void MinMax3D::AddPoint(const Vector3& point) {
    xMin = std::min(xMin, point.x);
    xMax = std::max(xMax, point.x);
    yMin = std::min(yMin, point.y);
    yMax = std::max(yMax, point.y);
    zMin = std::min(zMin, point.z);
    zMax = std::max(zMax, point.z);
}

bool CameraUtility::VisibleFromCamera(const Renderer* renderer, const Camera* camera) {
    if (!renderer || !camera) return false;
    auto planes = GeometryUtility::CalculateFrustumPlanes(*camera);
    return GeometryUtility::TestPlanesAABB(planes, renderer->bounds());
}

bool CameraUtility::BoundsOverlap(const MeshFilter* nearObject, const MeshFilter* farObject, const Camera* camera) {
    MinMax3D n = GetScreenRectFromBounds(nearObject, camera);
    MinMax3D f = GetScreenRectFromBounds(farObject, camera);
    // The far box must not be wholly nearer than the near one.
    if (f.zMax <= n.zMin) return false;
    // Boxes that only touch at an edge still count as overlapping, which errs towards rendering
    // one level more.
    if (f.xMax < n.xMin || f.xMin > n.xMax) return false;
    if (f.yMax < n.yMin) return false;
    return f.yMin <= n.yMax;
}

MinMax3D CameraUtility::GetScreenRectFromBounds(const MeshFilter* meshFilter, const Camera* camera) {
    // Starts inside out, so the first corner added sets both ends of each axis.
    MinMax3D box(std::numeric_limits<float>::max(), -std::numeric_limits<float>::max());
    if (!meshFilter || !camera || !meshFilter->sharedMesh()) return MinMax3D(0, 0);
    const Engine::Bounds& bounds = meshFilter->sharedMesh()->bounds();
    const Transform* t = meshFilter->transform();
    bool anyInFront = false;
    for (const Vector3& c : cubeCornerOffsets) {
        Vector3 local = bounds.center + bounds.extents * c;
        Vector3 v = camera->WorldToViewportPoint(t->TransformPoint(local));
        if (v.z > 0) {
            anyInFront = true;
        } else {
            // Behind the camera the projection mirrors the point: push it to the opposite edge.
            v.x = v.x <= 0.5f ? 1.f : 0.f;
            // A corner behind the camera at y 0.3 becomes 1, and one at 0.8 becomes 0. Its z stays
            // as projected, so zMin can be zero or negative.
            v.y = v.y <= 0.5f ? 1.f : 0.f;
        }
        box.AddPoint(v);
    }
    return anyInFront ? box : MinMax3D(0, 0);
}
