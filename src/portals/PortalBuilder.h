#pragma once
// Builds a portal in code: a root object with the Portal component (and a box trigger for
// travellers), a "Screen" child (a unit box with a "Portal/Screen" material, scaled to the
// screen's size), a "Camera" child (the portal camera) and a "Label" child (a TextMesh above the
// screen). For scenes made in code (tests, benchmarks, developer scenes); levels describe the same
// tree as data.
#include <string>

#include "platform/core/Math.h"
#include "platform/render/Camera.h"

namespace Engine {
class GameObject;
class Transform;
} // namespace Engine

namespace Core {

class Portal;

struct PortalSettings {
    std::string name = "Portal";
    Engine::Transform* parent = nullptr;
    Engine::Vector3 position{0, 0, 0};
    Engine::Quaternion rotation{1, 0, 0, 0};          // forward (+Z) is the way through
    Engine::Vector2 screenSize{4, 4};                 // world units
    Engine::Color screenColor{0.1f, 0.1f, 0.1f, 1};   // shown while the view texture is not
    // The portal camera's clear: what its world shows where nothing is drawn.
    Engine::CameraClearFlags clearFlags = Engine::CameraClearFlags::Skybox;
    Engine::Color background{0.19f, 0.3f, 0.47f, 1};
    int recursionLimit = 5;
    float nearClipOffset = 0.05f;
    float nearClipLimit = 0.2f;
    bool label = true;
    float triggerDepth = 2.f;                          // depth of the traveller trigger (0: none)
};

// The portal is active and awake on return (screen hidden, as every portal starts).
Portal* CreatePortal(const PortalSettings& settings);

// A box trigger of `size` centred on the object (the portal's traveller trigger).
void AddPortalTrigger(Engine::GameObject* go, const Engine::Vector3& size);

} // namespace Core
