#include "portals/PortalPhysicsObject.h"

#include "platform/core/GameObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/Renderer.h"
#include "platform/resources/ComponentRegistry.h"
#include "util/RuntimeReset.h"

using namespace Engine;

REGISTER_COMPONENT(PortalPhysicsObject);

void PortalPhysicsObject::Awake() {
    rigidbody = GetComponent<Rigidbody>();
    if (colors.empty()) return;
    // Another object's longer list may have left the shared index past the end of this one.
    if (i < 0 || i >= static_cast<int>(colors.size())) i = 0;
    if (GameObject* graphics = graphicsObject.Get())
        if (auto* r = graphics->GetComponent<MeshRenderer>()) r->material()->SetColor(colors[static_cast<size_t>(i)]);
    ++i;
    if (i > static_cast<int>(colors.size()) - 1) i = 0;
}

const FieldTable<PortalPhysicsObject>& PortalPhysicsObject::Fields() {
    // "colors": [[r, g, b(, a)], ...]; an entry that is not 3 or 4 numbers is left out.
    auto colors = [](PortalPhysicsObject& o, const Json& v, TemplateContext&) {
        if (!v.is_array()) return;
        o.colors.clear();
        for (auto& c : v) {
            Color read;
            std::string why;
            if (c.is_array() && fields::Read(c, read, why)) o.colors.push_back(read);
        }
    };
    static const auto table = FieldTable<PortalPhysicsObject>()
                                  .Inherit(PortalTraveller::Fields())
                                  .Value("force", &PortalPhysicsObject::force)
                                  .Convert("colors", colors);
    return table;
}
