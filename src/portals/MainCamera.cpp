#include "portals/MainCamera.h"

#include "platform/core/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/RenderPipeline.h"
#include "platform/resources/ComponentRegistry.h"
#include "portals/Portal.h"

using namespace Engine;

namespace Core {

REGISTER_COMPONENT(MainCamera);

void MainCamera::ResetPortals() { _portals = {}; }

void MainCamera::GetPortals(const std::vector<Portal*>& portals) {
    ResetPortals();
    _portals.reserve(portals.size());
    for (Portal* p : portals) _portals.emplace_back(p);
}

void MainCamera::OnEnable() {
    if (_preCullToken == 0) _preCullToken = RenderPipeline::BeforeMainCameraCull().Subscribe([this] { OnPreCull(); });
}

void MainCamera::OnDisable() {
    RenderPipeline::BeforeMainCameraCull().Unsubscribe(_preCullToken);
    _preCullToken = 0;
}

namespace {
int LayerBit(const Component* c) { return 1 << (c->gameObject()->layer() & 31); }
} // namespace

void MainCamera::DecideViewClips() {
    // A view pass may be cut to what the player sees of its linked screen only when no other
    // camera that renders this frame can draw that screen (it would show the uncut parts).
    Camera* player = Camera::main();
    _seeingCameras.clear();
    for (Camera* c : Camera::allCameras())
        if (c != player) _seeingCameras.push_back(c->cullingMask());
    for (auto& q : _portals) {
        // Portals whose view is shown somewhere render this frame (visible or not: a bound).
        Portal* linked = q ? q->LinkedPortal() : nullptr;
        if (linked && linked->IsMeshActive && q->portalCam()) _seeingCameras.push_back(q->portalCam()->cullingMask());
        else _seeingCameras.push_back(0);
    }
    const size_t others = _seeingCameras.size() - _portals.size();
    for (size_t i = 0; i < _portals.size(); ++i) {
        Portal* p = _portals[i].Get();
        if (!p) continue;
        Portal* linked = p->LinkedPortal();
        bool allowed = player && linked && linked->screen;
        if (allowed) {
            const int bit = LayerBit(linked->screen.Get());
            for (size_t k = 0; k < _seeingCameras.size() && allowed; ++k) {
                if (k == others + i) continue; // this portal's own camera: its recursion reads inside the rect
                if (_seeingCameras[k] & bit) allowed = false;
            }
        }
        p->SetViewClipAllowed(allowed);
    }
}

void MainCamera::OnPreCull() {
    // A level that has ended leaves its portals destroyed: nothing to render until the next one.
    if (_portals.empty() || !_portals.front()) return;
    DecideViewClips();
    for (auto& p : _portals)
        if (p) p->Render();
    for (auto& p : _portals)
        if (p) p->PostPortalRender();
}

} // namespace Core
