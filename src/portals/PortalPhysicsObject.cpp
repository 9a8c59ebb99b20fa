#include "portals/PortalPhysicsObject.h"

#include "platform/core/GameObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/resources/ComponentRegistry.h"
#include "util/RuntimeReset.h"

using namespace Engine;

REGISTER_COMPONENT(PortalPhysicsObject);

namespace {
bool g_resetArmed = false;
}

void PortalPhysicsObject::Awake() {
    ZaltroUtils::ResetOnShutdown(g_resetArmed, [] { i = 0; });
    rigidbody = GetComponent<Rigidbody>();
    if (colors.empty()) return;
    // Another object's longer list may have left the shared index past the end of this one.
    if (i < 0 || i >= static_cast<int>(colors.size())) i = 0;
    if (GameObject* graphics = graphicsObject.Get())
        if (auto* r = graphics->GetComponent<MeshRenderer>()) r->material()->SetColor(colors[static_cast<size_t>(i)]);
    ++i;
    if (i > static_cast<int>(colors.size()) - 1) i = 0;
}

void PortalPhysicsObject::LoadFields(const nlohmann::ordered_json& f, TemplateContext& ctx) {
    PortalTraveller::LoadFields(f, ctx);
    force = f.value("force", force);
    if (auto it = f.find("colors"); it != f.end() && it->is_array()) {
        colors.clear();
        for (auto& c : *it) {
            if (!c.is_array() || c.size() < 3 || c.size() > 4) continue;
            bool numbers = true;
            for (auto& v : c) numbers = numbers && v.is_number();
            if (!numbers) continue;
            colors.emplace_back(c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c.size() > 3 ? c[3].get<float>() : 1.f);
        }
    }
}
