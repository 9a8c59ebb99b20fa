#pragma once
// What a renderer sees while a camera collects its draws.
#include <vector>

#include "platform/render/RenderDevice.h"

namespace Engine {

class Camera;

struct DrawContext {
    Camera* camera = nullptr;
    PassInfo pass;
    struct Item {
        DrawCall call;
        int queue = 2000;
        float depth = 0; // view distance, for sorting
    };
    std::vector<Item> items;
    // Queues one draw of a sub-mesh with a material.
    void Add(const Mesh& mesh, int subMesh, const Material& material, const Matrix4x4& model);
};

} // namespace Engine
