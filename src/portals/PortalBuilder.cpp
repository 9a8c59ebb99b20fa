/*
 * Assembles a portal's object tree in code from one settings struct: the root first, then the
 * screen and camera children, then the Portal component that refers to the screen, with the label
 * and the trigger as optional extras. The root stays inactive throughout, and activating it as the
 * last step wakes the finished tree.
 */
#include "portals/PortalBuilder.h"

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/render/Effects.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "portals/Portal.h"

using namespace Engine;

namespace Core {

Portal* CreatePortal(const PortalSettings& s) {
    GameObject* root = CreateGameObject(s.name, s.parent);
    // Built inactive so that Awake sees every field set.
    root->SetActive(false);
    root->transform()->SetPosition(s.position);
    root->transform()->SetRotation(s.rotation);

    GameObject* screenGo = CreatePrimitive(PrimitiveType::Cube, "Screen", root->transform());
    screenGo->transform()->SetLocalPosition({0, 0, 0});
    screenGo->transform()->SetLocalRotation(Quaternion(1, 0, 0, 0));
    // Flat to begin with; the screen protection gives it its depth every frame.
    screenGo->transform()->SetLocalScale({s.screenSize.x, s.screenSize.y, 0.02f});
    auto* screen = screenGo->GetComponent<MeshRenderer>();
    auto mat = std::make_shared<Material>("Portal/Screen");
    mat->SetColor(s.screenColor);
    screen->SetMaterial(mat);

    GameObject* camGo = CreateGameObject("Camera", root->transform());
    auto* cam = camGo->AddComponent<Camera>();
    cam->SetClearFlags(s.clearFlags);
    cam->SetBackgroundColor(s.background);

    auto* portal = root->AddComponent<Portal>();
    portal->screen = screen;
    portal->recursionLimit = s.recursionLimit;
    portal->nearClipOffset = s.nearClipOffset;
    portal->nearClipLimit = s.nearClipLimit;

    if (s.label) {
        GameObject* labelGo = CreateGameObject("Label", root->transform());
        // Half the screen height reaches the top edge and 0.6 more clears it: a screen 4 high puts
        // the label at y = 2.6.
        labelGo->transform()->SetLocalPosition({0, s.screenSize.y * 0.5f + 0.6f, 0});
        auto* text = labelGo->AddComponent<TextMesh>();
        text->SetCharacterSize(0.8f);
        text->SetColor(Color::White());
        portal->SetLabel(text);
    }
    // The depth is split evenly about the portal plane, so 2 reaches 1 unit to each side; at zero
    // or below no collider is added.
    if (s.triggerDepth > 0) AddPortalTrigger(root, {s.screenSize.x, s.screenSize.y, s.triggerDepth});

    root->SetActive(true);
    return portal;
}

} // namespace Core
