/*
 * Draws what lies beyond a portal into a texture shown on the linked portal's screen, and keeps
 * travellers cut cleanly at the threshold. MainCamera calls Render on every portal and then
 * PostPortalRender on every portal. Render derives one camera pose per recursion level from the
 * player's pose, then draws the deepest level first so that each later level can show the one
 * before. While drawing, it reshapes the linked screen and slices the travellers for the portal
 * camera. PostPortalRender afterwards fits each screen to the player's camera again.
 */
#include "portals/Portal.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/input/Screen.h"
#include "platform/render/Camera.h"
#include "platform/render/Effects.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture.h"
#include "platform/resources/ComponentRegistry.h"
#include "portals/CameraUtility.h"
#include "portals/PortalTraveller.h"

using namespace Engine;

namespace Core {

REGISTER_COMPONENT(Portal);

namespace {
// Slice distances that show or hide a whole side of a traveller.
constexpr float HideDst = -1000.f;
constexpr float ShowDst = 1000.f;

// Zero is a result of its own: a point exactly on a portal's plane belongs to neither side.
int Sign(float v) { return v > 0.f ? 1 : (v < 0.f ? -1 : 0); }

// Normalising the three axis columns strips the scale a portal's transform may bring in, since a
// quaternion can hold only rotation. Each axis must have a length above zero.
Quaternion RotationOf(const Matrix4x4& m) {
    glm::mat3 r(glm::normalize(Vector3(m[0])), glm::normalize(Vector3(m[1])), glm::normalize(Vector3(m[2])));
    return glm::normalize(glm::quat_cast(r));
}

Material* ScreenMaterial(const Ref<MeshRenderer>& screen) { return screen ? screen->material() : nullptr; }
} // namespace

// The four ids are looked up on first call and then kept, so no lookup runs during static
// initialisation.
int Portal::SliceCentreId() { static const int id = Shader::PropertyToID("sliceCentre"); return id; }
int Portal::SliceNormalId() { static const int id = Shader::PropertyToID("sliceNormal"); return id; }
int Portal::SliceOffsetDstId() { static const int id = Shader::PropertyToID("sliceOffsetDst"); return id; }
int Portal::DisplayMaskId() { static const int id = Shader::PropertyToID("displayMask"); return id; }

Portal::Portal() = default;
Portal::~Portal() = default;

void Portal::Awake() {
    if (!screen) {
        Debug::LogError("Portal '" + gameObject()->Name() + "' has no screen; it will show nothing");
        return;
    }
    // Without a screen the method has already returned, so _screenT stays empty and
    // ProtectScreenFromClipping does nothing for this portal.
    _screenT = screen->transform();
    _playerCam = Camera::main();
    _portalCam = GetComponentInChildren<Camera>(true);
    if (_portalCam) _portalCam->SetEnabled(false); // rendered by hand
    _trackedTravellers.clear();
    _screenMeshFilter = screen->GetComponent<MeshFilter>();
    screen->material()->SetInt(DisplayMaskId(), 1);
    // A label already assigned through the field table or SetLabel wins over the search among the
    // children.
    if (!_portalWorldName) _portalWorldName = GetComponentInChildren<TextMesh>(true);
    // The portal starts hidden. While IsMeshActive is false the linked portal's Render returns
    // early, so no view is drawn for this screen.
    TogglePortalMesh(false);
}

const FieldTable<Portal>& Portal::Fields() {
    static const auto table = FieldTable<Portal>()
                                  .Value("recursionLimit", &Portal::recursionLimit)
                                  .Value("nearClipOffset", &Portal::nearClipOffset)
                                  .Value("nearClipLimit", &Portal::nearClipLimit)
                                  .Value("PortalIndex", &Portal::PortalIndex)
                                  .Ref("screen", &Portal::screen)
                                  .Ref("label", &Portal::_portalWorldName);
    return table;
}

// No label is refreshed here. SetLabel and SetLinkedPortal do that, so give both portals their
// worlds before linking them.
void Portal::SetPortalWorld(Component* world, std::string worldName) {
    PortalWorld = world;
    _portalWorldNameText = std::move(worldName);
}

void Portal::SetLabel(TextMesh* label) {
    _portalWorldName = label;
    UpdateLabel();
}

// The label names the world of the linked portal, where the player would come out, and is cleared
// when there is no link.
void Portal::UpdateLabel() {
    if (!_portalWorldName) return;
    Portal* linked = _linkedPortal.Get();
    _portalWorldName->SetText(linked ? linked->PortalWorldName() : std::string());
}

void Portal::TogglePortalMesh(bool on) {
    if (screen) screen->SetEnabled(on);
    IsMeshActive = on;
}

// The call back to the partner passes false, which ends the mutual linking after one step. Passing
// null clears this side only.
void Portal::SetLinkedPortal(Portal* portal, bool setLinked) {
    _linkedPortal = portal;
    if (setLinked && portal) portal->SetLinkedPortal(this, false);
    UpdateLabel();
}

// The linked portal handed to the subscribers is null when this portal has no link.
void Portal::ActivatePortal() {
    PassTroughTo.Raise(_linkedPortal.Get(), PortalIndex);
    Debug::Log(gameObject()->Name() + "///portal activated");
}

// Gives 1 on the side the portal's forward axis points to, -1 behind it and 0 on the plane.
int Portal::SideOfPortal(const Vector3& pos) const {
    return Sign(glm::dot(transform()->forward(), pos - transform()->position()));
}

bool Portal::SameSideOfPortal(const Vector3& posA, const Vector3& posB) const {
    return SideOfPortal(posA) == SideOfPortal(posB);
}

Vector3 Portal::portalCamPos() const { return _portalCam ? _portalCam->transform()->position() : Vector3(0); }

// Works in two passes: the first finds the camera poses from the nearest level to the deepest, the
// second draws them in the opposite order. The early returns come before any state is changed, so
// a skipped portal keeps its last texture.
void Portal::Render() {
    Portal* linked = _linkedPortal.Get();
    // The view is shown on the linked screen: nothing to do unless that screen is shown and seen.
    if (!linked || !linked->IsMeshActive || !linked->screen) return;
    Camera* player = PlayerCamera();
    Camera* cam = _portalCam.Get();
    if (!player || !cam || !screen) return;
    if (!CameraUtility::VisibleFromCamera(linked->screen.Get(), player)) return;

    // Comes after the visibility test, so a portal whose view is never seen allocates no texture.
    CreateViewTexture();

    Matrix4x4 m = player->transform()->localToWorldMatrix();
    const int limit = std::max(recursionLimit, 0);
    _renderPositions.assign(static_cast<size_t>(limit), Vector3(0));
    _renderRotations.assign(static_cast<size_t>(limit), Quaternion(1, 0, 0, 0));
    _startIndex = 0;

    // SetNearClipPlane may have left an oblique matrix from the last pass. The overlap test below
    // projects with this camera and needs the player's plain projection.
    cam->SetProjectionMatrix(player->projectionMatrix());

    // Takes a pose relative to the linked portal and places it the same way relative to this one.
    // Applying it again gives the next recursion level.
    const Matrix4x4 throughPortal = transform()->localToWorldMatrix() * linked->transform()->worldToLocalMatrix();
    for (int i = 0; i < limit; ++i) {
        // From the second level on, stop once the linked screen cannot be seen through this one.
        if (i > 0 && !CameraUtility::BoundsOverlap(_screenMeshFilter.Get(), linked->_screenMeshFilter.Get(), cam)) break;
        m = throughPortal * m;
        // Fills the arrays from the back. With a limit of 3 the levels land in slots 2, 1 and 0;
        // if the loop stops after two levels, _startIndex is 1 and slot 0 is never drawn.
        int k = limit - 1 - i;
        _renderPositions[static_cast<size_t>(k)] = Vector3(m[3]);
        _renderRotations[static_cast<size_t>(k)] = RotationOf(m);
        // The camera has to move now, because the overlap test of the next round looks from this
        // pose.
        cam->transform()->SetPosition(_renderPositions[static_cast<size_t>(k)]);
        cam->transform()->SetRotation(_renderRotations[static_cast<size_t>(k)]);
        _startIndex = k;
    }
    _localToWorldMatrix = m;

    // Only the part of the view the player will see through the linked screen needs drawing.
    Rect clip;
    // The clip must be reset when no rectangle is available, or the camera would keep the one from
    // an earlier frame.
    if (_viewClipAllowed && LinkedScreenRectOnPlayerScreen(clip)) cam->SetPassClip(clip);
    else cam->ResetPassClip();
    // The linked screen shows this view; a pass in which it can be drawn samples its own target.
    const MeshRenderer* linkedScreen = linked->screen.Get();
    const bool linkedScreenSeen = (cam->cullingMask() & (1 << (linkedScreen->gameObject()->layer() & 31))) != 0;

    // This portal's own screen would block the view from behind it; it keeps its shadow only.
    screen->SetShadowCastingMode(ShadowCastingMode::ShadowsOnly);
    Material* linkedMat = ScreenMaterial(linked->screen);
    // The deepest view has no texture yet to show on the linked screen.
    linkedMat->SetInt(DisplayMaskId(), 0);
    // Slots run from the deepest level to the nearest, so the texture ends up holding the view the
    // player sees directly.
    for (int k = _startIndex; k < limit; ++k) {
        cam->transform()->SetPosition(_renderPositions[static_cast<size_t>(k)]);
        cam->transform()->SetRotation(_renderRotations[static_cast<size_t>(k)]);
        // Both this and HandleClipping read the camera's position, so they must follow the pose
        // set above and be repeated for each level.
        SetNearClipPlane();
        HandleClipping();
        // The deepest view draws the linked screen blank (displayMask 0): nothing is sampled then.
        cam->SetReadsOwnTarget(linkedScreenSeen && k != _startIndex);
        cam->Render();
        // From here on the texture holds an image, so the shallower levels can show it on the
        // linked screen.
        if (k == _startIndex) linkedMat->SetInt(DisplayMaskId(), 1);
    }
    // Also when no level was rendered (recursionLimit 0): the linked screen must not stay blank.
    linkedMat->SetInt(DisplayMaskId(), 1);
    // The main camera draws after this and needs the screen itself again, not just its shadow.
    screen->SetShadowCastingMode(ShadowCastingMode::On);
}

// Gives the pixel rectangle that encloses the linked screen in the player's view. On false
// `pixels` is left unset and Render draws the view uncut.
bool Portal::LinkedScreenRectOnPlayerScreen(Rect& pixels) {
    Portal* linked = _linkedPortal.Get();
    Camera* player = PlayerCamera();
    if (!linked || !player || !linked->_screenT || !linked->_screenMeshFilter) return false;
    const Mesh* mesh = linked->_screenMeshFilter->sharedMesh().get();
    Transform* st = linked->_screenT.Get();
    if (!mesh) return false;
    // The screen as the player's camera draws it: thickened to t and pushed t/2 to either side
    // (ProtectScreenFromClipping), so the box spans -t..t along the portal's axis both ways.
    const float halfHeight = player->nearClipPlane() * std::tan(player->fieldOfView() * 0.5f * Mathf::Deg2Rad);
    const float t = glm::length(Vector3(halfHeight * player->aspect(), halfHeight, player->nearClipPlane()));
    const Matrix4x4 parent = st->parent() ? st->parent()->localToWorldMatrix() : Matrix4x4(1.f);
    const Bounds b = mesh->bounds();
    const Vector3 scale = st->localScale();
    float xMin = 1e30f, xMax = -1e30f, yMin = 1e30f, yMax = -1e30f;
    // Takes in both offsets, because ProtectScreenFromClipping picks the side by where the viewer
    // stands. The rectangle then holds whichever side is chosen later.
    for (float side : {-0.5f, 0.5f}) {
        const Matrix4x4 local = glm::translate(Matrix4x4(1.f), Vector3(0, 0, t * side)) * glm::mat4_cast(st->localRotation()) *
                                glm::scale(Matrix4x4(1.f), Vector3(scale.x, scale.y, t));
        const Matrix4x4 toWorld = parent * local;
        for (const Vector3& c : CameraUtility::cubeCornerOffsets) {
            const Vector3 world = Vector3(toWorld * Vector4(b.center + b.extents * c, 1.f));
            const Vector3 v = player->WorldToViewportPoint(world);
            // Near or behind the camera the projection is no bound: no rectangle then.
            if (v.z < player->nearClipPlane() * 0.5f) return false;
            xMin = std::min(xMin, v.x);
            xMax = std::max(xMax, v.x);
            yMin = std::min(yMin, v.y);
            yMax = std::max(yMax, v.y);
        }
    }
    // Two pixels of margin for the rasteriser's rounding; the camera clamps to its viewport.
    const Rect r = player->rect();
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // For a full-width camera on a screen 1000 pixels wide, viewport 0.25 to 0.75 gives 248 to
    // 752, a width of 504.
    const float x0 = (r.x + xMin * r.width) * w - 2.f, x1 = (r.x + xMax * r.width) * w + 2.f;
    const float y0 = (r.y + yMin * r.height) * h - 2.f, y1 = (r.y + yMax * r.height) * h + 2.f;
    pixels = Rect(x0, y0, x1 - x0, y1 - y0);
    return true;
}

// Keeps one texture of the screen's size per portal, written by this portal's camera and read by
// the linked screen's material. A change of render resolution replaces it, and both users must
// then be given the new one.
void Portal::CreateViewTexture() {
    Portal* linked = _linkedPortal.Get();
    Camera* cam = _portalCam.Get();
    if (!linked || !cam) return;
    const int w = Screen::width(), h = Screen::height();
    Material* linkedMat = ScreenMaterial(linked->screen);
    if (!_viewTexture || _viewTexture->width() != w || _viewTexture->height() != h) {
        if (_viewTexture) _viewTexture->Release();
        _viewTexture = std::make_shared<RenderTexture>(w, h, 16);
        _viewTexture->SetName(gameObject()->Name() + " view");
        cam->SetTargetTexture(_viewTexture);
        if (linkedMat) linkedMat->SetMainTexture(_viewTexture);
        return;
    }
    // A portal linked anew keeps its texture; the new linked screen must show it too.
    if (linkedMat && linkedMat->mainTexture() != _viewTexture) linkedMat->SetMainTexture(_viewTexture);
}

// Tilts the near plane of the portal camera onto the portal's plane, so that things standing
// between the camera and the portal do not cover the view.
void Portal::SetNearClipPlane() {
    Camera* cam = _portalCam.Get();
    Camera* player = PlayerCamera();
    if (!cam || !player) return;
    const Transform* clipPlane = transform();
    const Vector3 camPos = cam->transform()->position();
    // Is 1 when the portal's forward axis points away from the camera and -1 when it points
    // towards it. Multiplying by it turns the plane's normal away from the camera in either case.
    const int dot = Sign(glm::dot(clipPlane->forward(), clipPlane->position() - camPos));

    const Matrix4x4 worldToCam = cam->worldToCameraMatrix();
    const Vector3 camSpacePos = Vector3(worldToCam * Vector4(clipPlane->position(), 1.f));
    // The w of 0 keeps the camera's position out of the result, as this is a direction and not a
    // point.
    const Vector3 camSpaceNormal = Vector3(worldToCam * Vector4(clipPlane->forward(), 0.f)) * static_cast<float>(dot);
    // The plane's signed distance as seen from the camera at the origin. With the camera 5 units
    // away and an offset of 0.05 it is -4.95, so a positive offset draws the plane slightly
    // towards the camera.
    const float camSpaceDst = -glm::dot(camSpacePos, camSpaceNormal) + nearClipOffset;

    if (std::abs(camSpaceDst) > nearClipLimit) {
        const Vector4 clipPlaneCameraSpace(camSpaceNormal, camSpaceDst);
        // Built from the player's camera, because this camera's own projection may already be
        // oblique from the previous level.
        cam->SetProjectionMatrix(player->CalculateObliqueMatrix(clipPlaneCameraSpace));
    } else {
        // Too close to the plane for a stable oblique matrix.
        cam->SetProjectionMatrix(player->projectionMatrix());
    }
}

// Makes the screen thick enough that the near plane of a camera at `viewPoint` cannot cut through
// it, and returns that thickness, or 0 without a player camera or screen. The scale and position
// stay until the next call, so the last view point wins.
float Portal::ProtectScreenFromClipping(const Vector3& viewPoint) {
    Camera* player = PlayerCamera();
    Transform* st = _screenT.Get();
    if (!player || !st) return 0.f;
    _halfHeight = player->nearClipPlane() * std::tan(player->fieldOfView() * 0.5f * Mathf::Deg2Rad);
    _halfWidth = _halfHeight * player->aspect();
    // The near plane's corner is its farthest point from the eye. With a near distance of 0.1, a
    // 60 degree field of view and an aspect of 1, both halves are about 0.058 and the corner
    // distance about 0.129.
    _dstToNearClipPlaneCorner = glm::length(Vector3(_halfWidth, _halfHeight, player->nearClipPlane()));
    _screenThickness = _dstToNearClipPlaneCorner;

    _camFacingSameDirAsPortal = glm::dot(transform()->forward(), transform()->position() - viewPoint) > 0.f;
    Vector3 scale = st->localScale();
    st->SetLocalScale({scale.x, scale.y, _screenThickness});
    // Shifts the screen by half its thickness away from the viewer. At a thickness of 0.2 and a
    // viewer behind the portal, local z becomes 0.1.
    st->SetLocalPosition(Vector3(0, 0, 1) * _screenThickness * (_camFacingSameDirAsPortal ? 0.5f : -0.5f));
    return _screenThickness;
}

// Must wait until every portal has rendered, since each Render leaves the linked screen fitted to
// a portal camera instead of the player's.
void Portal::PostPortalRender() {
    if (Camera* player = PlayerCamera()) ProtectScreenFromClipping(player->transform()->position());
}

Camera* Portal::PlayerCamera() {
    // A level built before the scene's camera finds it on first use.
    if (!_playerCam) _playerCam = Camera::main();
    // Still null while the scene has no main camera, so callers have to check.
    return _playerCam.Get();
}

// Sets how far each traveller and its clone are sliced for the current pose of the portal camera.
// The second argument of SetSliceOffsetDst picks the clone when true and the traveller itself when
// false.
void Portal::HandleClipping() {
    Portal* linked = _linkedPortal.Get();
    if (!linked) return;
    const Vector3 camPos = portalCamPos();
    // Thickens the linked screen for this camera as well as giving the thickness, which then
    // serves as slice offset so that travellers meet the screen's surface.
    const float screenThickness = linked->ProtectScreenFromClipping(camPos);

    for (auto& ref : _trackedTravellers) {
        PortalTraveller* traveller = ref.Get();
        if (!traveller) continue;
        const Vector3 pos = traveller->transform()->position();
        // A traveller on the camera's side of this portal stands in front of the view, where it
        // must not appear, so it is hidden whole.
        traveller->SetSliceOffsetDst(SameSideOfPortal(pos, camPos) ? HideDst : ShowDst, false);
        // The clone is judged against the linked portal, from the other side.
        const bool camSameSideAsClone = SideOfPortal(pos) + linked->SideOfPortal(camPos) == 0;
        traveller->SetSliceOffsetDst(camSameSideAsClone ? screenThickness : -screenThickness, true);
    }

    // For travellers at the linked portal the roles swap: their clones are the ones standing at
    // this portal, so the clone gets the show or hide distance and the traveller the screen's
    // thickness.
    for (auto& ref : linked->_trackedTravellers) {
        PortalTraveller* traveller = ref.Get();
        if (!traveller) continue;
        GameObject* graphics = traveller->graphicsObject.Get();
        // The visible model decides the side, with the traveller's own position used when it has
        // no graphics object.
        const Vector3 graphicsPos = graphics ? graphics->transform()->position() : traveller->transform()->position();
        const bool cloneSideSeen = linked->SideOfPortal(graphicsPos) == SideOfPortal(camPos);
        traveller->SetSliceOffsetDst(cloneSideSeen ? ShowDst : HideDst, true);
        const bool camSameSideAsTraveller = linked->SameSideOfPortal(traveller->transform()->position(), camPos);
        traveller->SetSliceOffsetDst(camSameSideAsTraveller ? screenThickness : -screenThickness, false);
    }
}

void Portal::OnTravellerEnter(PortalTraveller* traveller) {
    if (!traveller) return;
    // Travellers destroyed while inside leave no exit behind them.
    std::erase_if(_trackedTravellers, [](const Ref<PortalTraveller>& r) { return !r; });
    // A repeated enter is ignored, so the threshold call and the stored offset happen once per
    // stay.
    for (auto& r : _trackedTravellers)
        if (r.Get() == traveller) return;
    traveller->EnterPortalThreshold();
    traveller->previousOffsetFromPortal = traveller->transform()->position() - transform()->position();
    _trackedTravellers.emplace_back(traveller);
}

// An exit without a matching enter does nothing.
void Portal::OnTravellerExit(PortalTraveller* traveller) {
    if (!traveller) return;
    auto it = std::find_if(_trackedTravellers.begin(), _trackedTravellers.end(),
                           [traveller](const Ref<PortalTraveller>& r) { return r.Get() == traveller; });
    if (it == _trackedTravellers.end()) return;
    // `it` is used again after this call, so ExitPortalThreshold must not change this portal's
    // list of travellers.
    traveller->ExitPortalThreshold();
    _trackedTravellers.erase(it);
}

} // namespace Core
