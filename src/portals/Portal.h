#pragma once
// A portal: a flat screen in one world that shows, live, what lies behind its linked portal in
// another world, as if the two openings were joined.
//
// Each portal owns a disabled camera (found among its children) that MainCamera has it render by
// hand every frame, just before the main camera culls: the camera stands relative to this portal
// where the main camera stands relative to the linked portal, and renders into a screen-sized view
// texture that the LINKED portal's screen displays. Nested views (the linked screen seen through
// this one) are rendered up to `recursionLimit` deep, deepest first.
//
// Setting up in code: build the object tree inactive (screen child with a "Portal/Screen"
// material, camera child, optional TextMesh label child), set `screen`, then activate it; Awake
// does the rest. CreatePortal (PortalBuilder.h) does exactly that. In level data the component is
// "Portal" with the fields "screen" (path to the screen object), "label" (path to a TextMesh),
// "recursionLimit", "nearClipOffset" and "nearClipLimit".
//
// The world side (the gameplay code) wires a portal with SetPortalWorld(world, name), PortalIndex,
// TwinPortal and SetLinkedPortal, shows screens with TogglePortalMesh and fires ActivatePortal.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/render/Geometry.h"

namespace Engine {
class Camera;
class Collider;
class MeshFilter;
class MeshRenderer;
class RenderTexture;
class TemplateContext;
template <class T> class FieldTable;
class TextMesh;
class Transform;
} // namespace Engine

class PortalTraveller;

namespace Core {

class Portal : public Engine::Component {
public:
    Portal();
    ~Portal() override;

    // Raised by ActivatePortal with (linked portal, PortalIndex).
    Engine::Event<Portal*, int> PassTroughTo;

    // The world this portal stands in (the gameplay code's world component) and its display name,
    // which the portals linked to this one show on their labels. Set together before linking.
    Engine::Ref<Engine::Component> PortalWorld;
    void SetPortalWorld(Engine::Component* world, std::string worldName);
    const std::string& PortalWorldName() const { return _portalWorldNameText; }

    int PortalIndex = 0;                  // index of its gate in its world
    Engine::Ref<Portal> TwinPortal;       // the other portal of its gate

    bool IsMeshActive = false;            // true while the screen is shown

    Portal* LinkedPortal() const { return _linkedPortal.Get(); }

    // Scene data; set before the object is activated.
    Engine::Ref<Engine::MeshRenderer> screen;   // display surface ("_MainTex", "displayMask")
    int recursionLimit = 5;                     // most nested views rendered
    float nearClipOffset = 0.05f;               // oblique near plane this far in front of the portal plane
    float nearClipLimit = 0.2f;                 // closer than this to the plane: plain projection

    // --- rendering (MainCamera calls these every frame) ---
    // Renders this portal's view, for display on the linked portal's screen.
    void Render();
    void PrePortalRender() {}
    // Thickens this portal's screen so that the main camera's near plane never cuts into it.
    void PostPortalRender();

    // Shows or hides the screen.
    void TogglePortalMesh(bool on);
    // Links this portal to `portal` (and back, when `setLinked`); the label then shows the name of
    // the linked portal's world.
    void SetLinkedPortal(Portal* portal, bool setLinked);
    // Raises PassTroughTo(linked portal, PortalIndex).
    void ActivatePortal();

    // Sign (-1, 0, +1) of the side of the portal plane `pos` is on (+1: in front, along forward).
    int SideOfPortal(const Engine::Vector3& pos) const;
    bool SameSideOfPortal(const Engine::Vector3& posA, const Engine::Vector3& posB) const;
    Engine::Vector3 portalCamPos() const;

    // Whether the view pass may be cut to the rectangle the linked screen covers on the player's
    // screen: only when no camera but the player's (and this portal's own, for its recursion) can
    // draw the linked screen this frame. MainCamera decides it each frame; off until then.
    void SetViewClipAllowed(bool on) { _viewClipAllowed = on; }
    bool viewClipAllowed() const { return _viewClipAllowed; }
    // The pixels of the player's screen that the linked screen can cover once it is thickened
    // against the player's camera (with a margin); false when it reaches behind the camera.
    bool LinkedScreenRectOnPlayerScreen(Engine::Rect& pixels);

    // --- steps of Render, public for the camera rig and tests ---
    // Recreates the view texture when the screen size changed (and hands it to the linked screen).
    void CreateViewTexture();
    // Puts the portal camera's near plane on this portal's plane (oblique projection), or the main
    // camera's plain projection when the camera is too close to the plane.
    void SetNearClipPlane();
    // Tells the travellers of this portal and of the linked one which side to slice away.
    void HandleClipping();
    // Makes the screen a box deep enough to contain the near plane of a camera at `viewPoint`,
    // pushed away from that point; returns the depth.
    float ProtectScreenFromClipping(const Engine::Vector3& viewPoint);

    // --- trigger side: travellers inside the portal's trigger ---
    void OnTriggerEnter(Engine::Collider& other) override;
    void OnTriggerExit(Engine::Collider& other) override;
    // What the trigger calls with the collider's traveller (null is ignored).
    void OnTravellerEnter(PortalTraveller* traveller);
    void OnTravellerExit(PortalTraveller* traveller);
    const std::vector<Engine::Ref<PortalTraveller>>& trackedTravellers() const { return _trackedTravellers; }

    // --- read-only views of the working state ---
    Engine::Camera* portalCam() const { return _portalCam.Get(); }
    Engine::Camera* playerCam() const { return _playerCam.Get(); }
    Engine::MeshFilter* screenMeshFilter() const { return _screenMeshFilter.Get(); }
    const std::shared_ptr<Engine::RenderTexture>& viewTexture() const { return _viewTexture; }
    Engine::TextMesh* label() const { return _portalWorldName.Get(); }
    void SetLabel(Engine::TextMesh* label);
    int startIndex() const { return _startIndex; }
    bool camFacingSameDirAsPortal() const { return _camFacingSameDirAsPortal; }

    void Awake() override;
    static const Engine::FieldTable<Portal>& Fields();

    // Shader property ids, resolved once.
    static int SliceCentreId();
    static int SliceNormalId();
    static int SliceOffsetDstId();
    static int DisplayMaskId();

private:
    void UpdateLabel();
    Engine::Camera* PlayerCamera();

    Engine::Ref<Portal> _linkedPortal;
    std::string _portalWorldNameText;
    std::shared_ptr<Engine::RenderTexture> _viewTexture;
    Engine::Ref<Engine::Camera> _portalCam;
    Engine::Ref<Engine::Camera> _playerCam;
    std::vector<Engine::Ref<PortalTraveller>> _trackedTravellers;
    Engine::Ref<Engine::MeshFilter> _screenMeshFilter;
    Engine::Ref<Engine::TextMesh> _portalWorldName;   // label showing the linked world's name

    // Screen protection working values.
    bool _camFacingSameDirAsPortal = false;
    float _halfHeight = 0, _halfWidth = 0, _dstToNearClipPlaneCorner = 0, _screenThickness = 0;
    Engine::Ref<Engine::Transform> _screenT;

    // Render working values.
    bool _viewClipAllowed = false;
    int _startIndex = 0;
    std::vector<Engine::Quaternion> _renderRotations;
    Engine::Matrix4x4 _localToWorldMatrix{1.f};
    std::vector<Engine::Vector3> _renderPositions;
};

} // namespace Core
