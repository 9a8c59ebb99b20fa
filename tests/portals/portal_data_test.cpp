// Portal components from level data: fields and references bound through the component registry.
#include <gtest/gtest.h>

#include "platform/core/Debug.h"
#include "platform/resources/Resources.h"
#include "portals/MainCamera.h"
#include "portals/Portal.h"
#include "portals/PortalPhysicsObject.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestWorld;

// Builds an object tree from JSON and reads back what was bound: plain numbers, a reference to
// another object and a list of colours.
TEST(PortalData, FieldsAndReferencesFromATemplate) {
    TestWorld w;
    // Must exist before the template is instantiated, or the portal's error would be logged with
    // nothing capturing it.
    LogCapture log;
    auto tmpl = Resources::FromJson(Json::parse(R"({
        "name": "Gate",
        "components": [{"type": "MainCamera"}],
        "children": [
            {"name": "Door", "components": [
                {"type": "Portal", "recursionLimit": 3, "nearClipOffset": 0.1, "nearClipLimit": 0.3, "PortalIndex": 2}]},
            {"name": "Cone", "components": [
                {"type": "PortalPhysicsObject", "graphicsObject": "Graphics", "force": 4.5,
                 "colors": [[1, 0, 0], [0, 0, 1, 0.5], ["not", "a", "colour"], [1, 1]]}],
             "children": [{"name": "Graphics"}]}
        ]})"));
    GameObject* gate = Resources::Instantiate(tmpl);
    ASSERT_NE(gate, nullptr);
    EXPECT_NE(gate->GetComponent<Core::MainCamera>(), nullptr);

    auto* portal = gate->transform()->Find("Door")->gameObject()->GetComponent<Core::Portal>();
    // Stops the test here, as the checks below read through the pointer.
    ASSERT_NE(portal, nullptr);
    EXPECT_EQ(portal->recursionLimit, 3);
    EXPECT_FLOAT_EQ(portal->nearClipOffset, 0.1f);
    EXPECT_FLOAT_EQ(portal->nearClipLimit, 0.3f);
    EXPECT_EQ(portal->PortalIndex, 2);
    EXPECT_EQ(log.Count(LogType::Error, "has no screen"), 1) << "a portal without a screen says so";

    GameObject* cone = gate->transform()->Find("Cone")->gameObject();
    auto* physics = cone->GetComponent<PortalPhysicsObject>();
    ASSERT_NE(physics, nullptr);
    // The JSON holds just the name "Graphics"; binding turns it into the cone's child of that
    // name.
    EXPECT_EQ(physics->graphicsObject.Get(), cone->transform()->Find("Graphics")->gameObject());
    EXPECT_FLOAT_EQ(physics->force, 4.5f);
    // Four entries go in and two come out. [1, 0, 0] gets alpha 1 and [0, 0, 1, 0.5] keeps its
    // own, while the strings and the two-number entry are dropped without leaving a gap.
    EXPECT_EQ(physics->colors, (std::vector<Color>{Color(1, 0, 0, 1), Color(0, 0, 1, 0.5f)}));
}
