#pragma once
// Visibility tests of the portal renderer: a renderer against a camera's view frustum, and the
// viewport-space boxes of two meshes against each other (is one screen seen through the other?).
#include <array>

#include "platform/core/Math.h"

namespace Engine {
class Camera;
class MeshFilter;
class Renderer;
} // namespace Engine

// A box in viewport space: x and y 0..1 across the view, z the depth in front of the camera.
struct MinMax3D {
    float xMin, xMax, yMin, yMax, zMin, zMax;
    // Every minimum is `min` and every maximum `max`.
    MinMax3D(float min, float max) : xMin(min), xMax(max), yMin(min), yMax(max), zMin(min), zMax(max) {}
    // Widens each axis to include the point.
    void AddPoint(const Engine::Vector3& point);
};

class CameraUtility {
public:
    // The corners of the unit cube as (x, y, z) signs, in the order the screen box visits them.
    static const std::array<Engine::Vector3, 8> cubeCornerOffsets;

    // True when the renderer's world bounds intersect the camera's view frustum.
    static bool VisibleFromCamera(const Engine::Renderer* renderer, const Engine::Camera* camera);
    // True when the viewport boxes of the two meshes overlap and the far one is not wholly nearer
    // than the near one.
    static bool BoundsOverlap(const Engine::MeshFilter* nearObject, const Engine::MeshFilter* farObject,
                              const Engine::Camera* camera);
    // The viewport-space box of the mesh's bounds. Corners behind the camera are pushed to the
    // opposite edge; a mesh wholly behind the camera gives an all-zero box.
    static MinMax3D GetScreenRectFromBounds(const Engine::MeshFilter* meshFilter, const Engine::Camera* camera);
};
