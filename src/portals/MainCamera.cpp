#include "portals/MainCamera.h"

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

void MainCamera::OnPreCull() {
    // A level that has ended leaves its portals destroyed: nothing to render until the next one.
    if (_portals.empty() || !_portals.front()) return;
    for (auto& p : _portals)
        if (p) p->Render();
    for (auto& p : _portals)
        if (p) p->PostPortalRender();
}

} // namespace Core
