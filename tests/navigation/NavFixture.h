#pragma once
// A scene with the three navigation managers and helpers to define views, on a manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "navigation/ContentManagerBase.h"
#include "navigation/Nav.h"
#include "navigation/OverlayManager.h"
#include "navigation/PanelManager.h"
#include "navigation/PopupManager.h"
#include "platform/core/Debug.h"
#include "platform/ui/Button.h"
#include "support/TestWorld.h"
#include "util/ZalLog.h"

namespace NavTesting {

// Records a manager's five events as "Opening:X", "Closed:X", ...
struct EventTrace {
    std::vector<std::string> lines;
    void Attach(ZaltroNavigation::ContentManagerBase& m) {
        m.Opening.Subscribe([this](std::string ct) { lines.push_back("Opening:" + ct); });
        m.Opened.Subscribe([this](std::string ct) { lines.push_back("Opened:" + ct); });
        m.Closing.Subscribe([this](std::string ct) { lines.push_back("Closing:" + ct); });
        m.Closed.Subscribe([this](std::string ct) { lines.push_back("Closed:" + ct); });
        m.ActiveViewChanged.Subscribe([this](std::string ct) { lines.push_back("Changed:" + ct); });
    }
};

// A close button on a child of `parent`.
inline Engine::Button* MakeButton(Engine::Testing::TestWorld& world, Engine::GameObject* parent) {
    return world.Create("CloseButton", parent->transform())->AddComponent<Engine::Button>();
}
// A click as the pointer would make it.
inline void Click(Engine::Button& button) { button.Press(); }

class NavTest : public ::testing::Test {
protected:
    explicit NavTest(double frameDt = 0.01) : world(frameDt) {
        auto* root = world.Create("Navigation");
        panels = root->AddComponent<ZaltroNavigation::PanelManager>();
        auto* popupRoot = world.Create("Popups");
        popups = popupRoot->AddComponent<ZaltroNavigation::PopupManager>();
        auto* overlayRoot = world.Create("Overlays");
        overlays = overlayRoot->AddComponent<ZaltroNavigation::OverlayManager>();
    }

    // A view of class V on its own inactive object, defined under `contentType` in `manager`.
    template <class V>
    V* Define(ZaltroNavigation::ContentManagerBase* manager, const std::string& contentType) {
        auto* go = world.Create(contentType);
        go->SetActive(false);
        auto* v = go->AddComponent<V>();
        manager->AddDefinition(contentType, Engine::Ref<ZaltroNavigation::ContentBase>(v));
        return v;
    }

    double Now() const { return const_cast<Engine::Testing::TestWorld&>(world).clock().Seconds(); }

    ZaltroLog::ZalLog::DebugModeScope debugMode{true};
    Engine::Testing::TestWorld world;
    Engine::LogCapture log;
    ZaltroNavigation::PanelManager* panels = nullptr;
    ZaltroNavigation::PopupManager* popups = nullptr;
    ZaltroNavigation::OverlayManager* overlays = nullptr;
};

} // namespace NavTesting
